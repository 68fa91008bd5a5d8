// A module whose file name is plain but whose call is named as a stand-in
// (the fixture of the product-archive check).
unsigned F_FIXTURE_u32StandInAnswer();
unsigned F_FIXTURE_u32StandInAnswer() { return 2; }
