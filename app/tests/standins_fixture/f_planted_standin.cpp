// A stand-in planted in a product library under a name of its own: no real
// module defines its call, yet the file's name says what it is (the
// fixture of the product-archive check).
unsigned F_FIXTURE_u32Planted();
unsigned F_FIXTURE_u32Planted() { return 1; }
