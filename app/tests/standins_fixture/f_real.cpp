// The real module of the stand-in check's fixture: the same call as the
// stand-in beside it, and one of its own.
unsigned F_FIXTURE_u32Answer();
unsigned F_FIXTURE_u32Other();
unsigned F_FIXTURE_u32Answer() { return 42; }
unsigned F_FIXTURE_u32Other() { return 7; }
