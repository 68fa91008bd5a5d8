// vondrel-lakecard: writes a lake-chart card folder CARD/Dorrim/ from a
// small text description, for tests, fuzz seeds and trying the unit with a
// lake-chart card.
//
//   vondrel-lakecard DESCRIPTION CARD      (DESCRIPTION "-": standard input)
//
// One item a line; '#' starts a comment line:
//   zone Z                 UTM zone word of setup.bin (default 15)
//   hemisphere H           the hemisphere word after the head (none: 1)
//   pad-byte               one unused byte after the 24-byte head
//   depth-layer N          deepest depth layer (default 7)
//   prefix PP              two-letter file prefix (default mn)
//   last-subfile C         highest sub-file letter (default D)
//   name TEXT              card name, up to 12 characters (default TESTCARD)
//   no-setup               no setup.bin
//   grid ID W S E N CW CH COLS ROWS MPP [no-tile]
//                          a grid record (world metres, cell size, columns,
//                          rows, metres per pixel); its A tile file is
//                          written unless no-tile
//   grid-count N           the count written in the grid file
//   features A B           the two feature words (default 0 0)
//   no-grid-file           no grid file
//   index ID|ctext W,S,E,N ...
//                          a sub-file index ("%iX.bin" or ctextX.bin)
//   lake-header TEXT       lakelist.txt's first line
//   lake F1|F2|...         a lake line; fields joined with tabs
//   no-final-line-end      the last lake line has no line end
//   param TEXT             a line of QuellmarParm.txt
//   symls2 MIN MAX F,S ... depth codes with 16-bit depths (symls2.bin)
//   symlst MIN MAX F,S ... depth codes with byte depths (symlst.bin)
//   lltran N L DX DY X0 Y0 LLTRAN.txt's header (L 0: as long as needed)
//   lltran-cell C R V1 .. V13
//                          a grid-shift record of column C, row R
//   band D1 D2 [grids=ID,..] X,Y X,Y ...
//                          a depth band (area code of depths D1-D2) filled
//                          into the tiles of the grids named (default all)
//   contour D [grids=..] X,Y ...
//                          a contour ring of depth D traced along its edges
//   no-depth sr|hd [grids=..] X,Y ...
//                          an area without depth (standard or high definition)
//   tile-size W H          tile pixels (default 256 256)
//   tile-block N           searched entries per index block, 1-64 (default 64)
//   tile-leaf N            tile records per leaf run (default 4)
//   tile-trailer N         bytes after each tile file's head (default 0)
//   tile-blue B            blue byte of depth codes, 254 or 255 (default 254)
//   label-grid ID          the grid of the label and name files (default:
//                          the first grid)
//   depth-label C X Y SIZE ANGLE TEXT
//                          a depth label in ctext<C>.bin (a '!' in TEXT
//                          marks it as never decluttered)
//   point X Y VALUE [ext=ID] [TEXT]
//                          a symbol (VALUE its bitmap number), a text object
//                          (inline TEXT or ext=ID: the text in text.bin)
//   point-text ID TEXT     a text of text.bin
//   labelled-symbol GRID X Y SHIELD TEXT
//                          a shield with its text in "<prefix><GRID>S.bin"
//   city X Y POPULATION NAME, lake-name X Y POPULATION CODE NAME
//                          names in cities.bin and lnames.bin
//   object-name VALUE NAME an entry of objlst.txt
//   fonts SIZE ...         fonts.txt and font files of DejaVu Sans
//   symbol-bmp N ...       symbol bitmaps "<prefix>N.bmp"
//   shield-bmp N ...       shield bitmaps "shNa.bmp" and "shNb.bmp"
// With shapes, each grid's A tile file holds the tiles of every cell they
// reach, and a grid without an index gets a sub-file index of its bounds.
// Later shapes paint over earlier ones; depth codes come from the symls2
// or symlst table, so it is given first.
#include "testing/t_lakecard.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: vondrel-lakecard DESCRIPTION CARD\n");
        return 2;
    }
    std::string text;
    FILE* f = std::string(argv[1]) == "-" ? stdin : fopen(argv[1], "rb");
    if (f == nullptr) {
        fprintf(stderr, "vondrel-lakecard: cannot read %s\n", argv[1]);
        return 1;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    if (f != stdin)
        fclose(f);
    vt::lake::Card card;
    std::string error;
    if (!vt::lake::parseCard(text, &card, &error)) {
        fprintf(stderr, "vondrel-lakecard: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!vt::lake::writeCard(card, argv[2], &error)) {
        fprintf(stderr, "vondrel-lakecard: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
