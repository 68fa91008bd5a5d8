// A stand-in left behind after its real module landed (the fixture of the
// stand-in check).
unsigned F_FIXTURE_u32Answer();
unsigned F_FIXTURE_u32Answer() { return 0; }
