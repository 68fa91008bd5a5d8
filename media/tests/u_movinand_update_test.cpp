// The internal-flash service: the script's line rules, the decision that
// leaves a unit alone, and the methods on card files and the raw flash
// (ROOT/dev/nand.raw) with the messages the progress screen shows.
#include "media/u_movinand_update.h"

#include "kernel/h_memory.h"
#include "platform/u_file.h"
#include "platform/u_movinand.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string& root() { return vt::processRoot().path(); }
// This is plain concatenation, so p has to bring its own leading slash.
std::string at(const std::string& p) { return root() + p; }

// The service takes the observer as a bare function with no context argument, so the messages have
// to collect in a variable at file level. A test that looks at one step alone clears the list
// before it.
std::vector<std::string> s_messages;
void vRecord(const char* pc) { s_messages.emplace_back(pc); }

std::string result()
{
    char acMain[MOVINAND_MESSAGE_BYTES], acResult[MOVINAND_MESSAGE_BYTES];
    // One size is passed for both buffers, so the two arrays must stay the same length.
    U_MOVINAND_vMessages(acMain, acResult, sizeof acMain);
    return acResult;
}

// The i / 4096 term shifts the pattern by one from each 4 KiB block to the next, so neighbouring
// blocks differ. With seed 1, byte 0 is 7 and byte 4096 is 8, where i * 131 alone would give the
// same value.
std::string bytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = (char)((i * 131 + seed * 7 + i / 4096) & 0xFF);
    return s;
}

// The raw flash: a file of the given size, the bytes written at its start.
void vFlash(U64 size, const std::string& content = "")
{
    // The state is forgotten before the file is replaced and again at the end, so that nothing
    // remembered of the old flash is carried over to the new one.
    U_MOVINAND_vForgetState();
    fs::remove(at("/dev/nand.raw"));
    {
        // The inner block closes the stream, which puts its buffered bytes into the file before
        // the size is set.
        std::ofstream f(at("/dev/nand.raw"), std::ios::binary);
        f.write(content.data(), (std::streamsize)content.size());
    }
    // The rest of the flash reads as zeros: a 3 MiB image in an 8 MiB flash is followed by 5 MiB
    // of them. Content longer than size would be cut off.
    fs::resize_file(at("/dev/nand.raw"), size);
    U_MOVINAND_vForgetState();
}

// A null pointer means no signature file at all, which the service tells apart from a file with
// unknown text. Forgetting the state is part of the change, because the service works the state
// out once and would go on giving the old answer.
void vSignature(const char* pc)
{
    if (pc == nullptr)
        fs::remove(at("/usr/vondrel/movinand.sig"));
    else
        vt::writeFile(at("/usr/vondrel/movinand.sig"), pc);
    U_MOVINAND_vForgetState();
}

// Each test starts with an empty card, no signature file and no messages. The raw flash is not
// made here: a test that reads or writes it calls vFlash first. All tests of the process share one
// root, so what a test puts elsewhere it has to remove itself.
class MovinandService : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        fs::create_directories(at("/dev"));
        fs::create_directories(at("/usr/vondrel"));
        fs::remove_all(at("/mnt/mmc0"));
        fs::create_directories(at("/mnt/mmc0"));
        vSignature(nullptr);
        s_messages.clear();
        U_MOVINAND_vInstallMessageObserver(vRecord);
    }
    void TearDown() override
    {
        U_MOVINAND_vInstallMessageObserver(nullptr);
        fs::remove_all(at("/mnt/mmc0"));
        // The flash goes before the signature, so the forgetting of the state inside vSignature
        // comes after both files are gone.
        fs::remove(at("/dev/nand.raw"));
        vSignature(nullptr);
    }
    // The slash is already in the prefix, so p is given without one, unlike the argument of at().
    static std::string card(const std::string& p) { return at("/mnt/mmc0/") + p; }
};

struct Parsed {
    bool ok;
    std::string file, signature;
    MOVINAND_METHOD method;
};

Parsed parse(const std::string& text)
{
    // The zeroed structure makes the null checks below valid even where the parser sets no string.
    MOVINAND_INF_DATA d{};
    // Values in a braced list are evaluated from left to right, so d.eMethod is read after the
    // parser has filled it. With round brackets that order would not be guaranteed.
    Parsed p{U_MOVINAND_bParseMovinandInfText(text.data(), text.size(), &d) != FALSE, "", "", d.eMethod};
    if (d.pFileName != nullptr)
        p.file = d.pFileName;
    if (d.pSignature != nullptr)
        p.signature = d.pSignature;
    // The strings belong to the caller and go back through the service's own allocator, after p
    // has taken its copies.
    H_MEMORY_vFree(d.pFileName);
    H_MEMORY_vFree(d.pSignature);
    return p;
}

TEST(MovinandScript, LinesKeysAndValuesFollowTheLineRules)
{
    const std::string tenth = "a\nb\nc\nd\ne\nf\ng\nh\ni\n";
    const struct {
        const char* name;
        std::string text;
        Parsed want;
    } cases[] = {
        {"CR LF", "FILE=img.bin\r\nMETHOD=COPY\r\nSIGNATURE=S1\r\n", {true, "img.bin", "S1", MOVINAND_METHOD_COPY}},
        {"LF only", "FILE=img.bin\nMETHOD=COPY\nSIGNATURE=S1\n", {true, "img.bin", "S1", MOVINAND_METHOD_COPY}},
        {"CR only, no last end", "FILE=img.bin\rMETHOD=IMAGE\rSIGNATURE=S1", {true, "img.bin", "S1", MOVINAND_METHOD_IMAGE}},
        {"blanks around key and value", "  FILE \t=  a b.bin \t\nMETHOD=compare\nSIGNATURE= S 2 \n",
         {true, "a b.bin", "S 2", MOVINAND_METHOD_COMPARE}},
        {"lower-case key gives nothing", "file=img.bin\nMETHOD=COPY\nSIGNATURE=S1\n", {false, "", "", MOVINAND_METHOD_UNDEFINED}},
        {"value with further =", "FILE=a=b\nMETHOD=Copy\nSIGNATURE=S1\n", {true, "a=b", "S1", MOVINAND_METHOD_COPY}},
        {"first line of a key counts", "FILE=one\nFILE=two\nMETHOD=COPY\nSIGNATURE=S1\n", {true, "one", "S1", MOVINAND_METHOD_COPY}},
        {"empty value skipped for a later line", "FILE=  \nFILE=two\nMETHOD=COPY\nSIGNATURE=S1\n", {true, "two", "S1", MOVINAND_METHOD_COPY}},
        {"no signature", "FILE=img.bin\nMETHOD=COPY\n", {false, "", "", MOVINAND_METHOD_UNDEFINED}},
        {"unknown method", "FILE=img.bin\nMETHOD=MOVE\nSIGNATURE=S1\n", {false, "", "", MOVINAND_METHOD_UNDEFINED}},
        {"keys on lines 11 and on", tenth + "x\nFILE=img.bin\nMETHOD=COPY\nSIGNATURE=S1\n", {false, "", "", MOVINAND_METHOD_UNDEFINED}},
        {"keys up to line 10", "a\nb\nc\nd\ne\nf\ng\nFILE=i\nMETHOD=COPY\nSIGNATURE=S1\n", {true, "i", "S1", MOVINAND_METHOD_COPY}},
        {"a leading line end makes an empty first line",
         "\n" + tenth.substr(0, 14) + "FILE=i\nMETHOD=COPY\nSIGNATURE=S1\n", {false, "", "", MOVINAND_METHOD_UNDEFINED}},
        {"only the first 512 bytes", std::string(500, '#') + "\nFILE=i\nMETHOD=COPY\nSIGNATURE=S1\n",
         {false, "", "", MOVINAND_METHOD_UNDEFINED}},
        {"empty", "", {false, "", "", MOVINAND_METHOD_UNDEFINED}},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.ok, c.want.ok) << c.name;
        EXPECT_EQ(p.file, c.want.file) << c.name;
        EXPECT_EQ(p.signature, c.want.signature) << c.name;
        EXPECT_EQ(p.method, c.want.method) << c.name;
    }
    // The line parser is also called directly, for what a script text cannot bring about: a null
    // line and a null key. An empty key before the "=" matches nothing.
    EXPECT_EQ(U_MOVINAND_psParseMovinandInfLine(nullptr, "FILE"), nullptr);
    EXPECT_EQ(U_MOVINAND_psParseMovinandInfLine("FILE=x", nullptr), nullptr);
    EXPECT_EQ(U_MOVINAND_psParseMovinandInfLine("=x", "FILE"), nullptr);
}

TEST_F(MovinandService, AScriptThatSaysNoLeavesTheUnitAlone)
{
    const char* sig = "MOVINAND_SIGNATURE_TESSAN";
    // COPY is turned down where the flash already has the script's signature, COMPARE and IMAGE
    // where it does not. The two rows with a path off the card have a signature state that would
    // suit their method, so the path alone decides them.
    const struct {
        const char* name;
        std::string script;
        const char* flashSig;
    } cases[] = {
        {"no script", "", nullptr},
        {"no signature key", "FILE=x\nMETHOD=COPY\n", nullptr},
        {"keys on line 11", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\nFILE=x\nMETHOD=COPY\nSIGNATURE=S\n", nullptr},
        {"COPY onto the same content", "FILE=x\nMETHOD=COPY\nSIGNATURE=MOVINAND_SIGNATURE_TESSAN\n", sig},
        {"COMPARE without a signature file", "FILE=x\nMETHOD=COMPARE\nSIGNATURE=MOVINAND_SIGNATURE_TESSAN\n", nullptr},
        {"IMAGE without a signature file", "FILE=x\nMETHOD=IMAGE\nSIGNATURE=MOVINAND_SIGNATURE_TESSAN\n", nullptr},
        {"COMPARE of other content", "FILE=x\nMETHOD=COMPARE\nSIGNATURE=MOVINAND_SIGNATURE_PELORN\n", sig},
        {"IMAGE of other content", "FILE=x\nMETHOD=IMAGE\nSIGNATURE=MOVINAND_SIGNATURE_PELORN\n", sig},
        {"IMAGE onto a path off the card", "FILE=../../usr/vondrel/x\nMETHOD=IMAGE\nSIGNATURE=MOVINAND_SIGNATURE_TESSAN\n",
         sig},
        {"COPY from a path off the card", "FILE=CHARTS/../../x\nMETHOD=COPY\nSIGNATURE=S\n", nullptr},
        {"a signature file with a line end", "FILE=x\nMETHOD=IMAGE\nSIGNATURE=MOVINAND_SIGNATURE_TESSAN\n",
         "MOVINAND_SIGNATURE_TESSAN\n"},
    };
    for (const auto& c : cases) {
        // The script of the row before is removed first, since an empty script text stands for no
        // file, not for an empty one.
        fs::remove(card("movinand.inf"));
        if (!c.script.empty())
            vt::writeFile(card("movinand.inf"), c.script);
        vSignature(c.flashSig);
        s_messages.clear();
        EXPECT_FALSE(U_MOVINAND_bUpdateMoviNAND(0)) << c.name;
        // The empty list shows that no work was begun, which the return value alone would not.
        // front() is safe on the empty list because the streamed text is evaluated only when the
        // check fails.
        EXPECT_TRUE(s_messages.empty()) << c.name << ": " << s_messages.front();
    }
}

TEST_F(MovinandService, ContentStatesAndTheirTexts)
{
    // The signature is matched as a prefix: further text after it does no harm, but one letter
    // less, as in "TESSA", makes the content incomplete.
    const struct {
        const char* file;
        MOVINAND_STATE state;
        const char* text;
    } cases[] = {
        {nullptr, MOVINAND_STATE_BLANK, "MoviNAND Blank"},
        {"MOVINAND_SIGNATURE_VARNEL", MOVINAND_STATE_VARNEL, "Varnel Complete"},
        {"MOVINAND_SIGNATURE_PELORN and more", MOVINAND_STATE_PELORIN, "Pelorin Complete"},
        {"MOVINAND_SIGNATURE_TESSAN", MOVINAND_STATE_TESSAN, "Tessan Complete"},
        {"MOVINAND_SIGNATURE_TESSA", MOVINAND_STATE_INCOMPLETE, "MoviNAND Incomplete"},
        {"something else entirely, long", MOVINAND_STATE_INCOMPLETE, "MoviNAND Incomplete"},
    };
    for (const auto& c : cases) {
        vSignature(c.file);
        EXPECT_EQ(U_MOVINAND_eGetMovinandState(0), c.state) << (c.file ? c.file : "no file");
        EXPECT_STREQ(U_MOVINAND_pcGetMovinandStateText(U_MOVINAND_eGetMovinandState(0)), c.text);
    }
    for (int e : {0, 1, 6})
        EXPECT_STREQ(U_MOVINAND_pcGetMovinandStateText((MOVINAND_STATE)e), "MoviNAND Blank") << e;

    // Worked out once per run: a later change of the file is not seen.
    vSignature("MOVINAND_SIGNATURE_VARNEL");
    EXPECT_EQ(U_MOVINAND_eGetMovinandState(0), MOVINAND_STATE_VARNEL);
    // Written directly and not through vSignature, which would forget the state and so hide what
    // is tested here. The other argument in the next call does not bring a fresh look at the file
    // either.
    vt::writeFile(at("/usr/vondrel/movinand.sig"), "MOVINAND_SIGNATURE_TESSAN");
    EXPECT_EQ(U_MOVINAND_eGetMovinandState(7), MOVINAND_STATE_VARNEL);
}

TEST_F(MovinandService, ComparingAThreeMebibyteImageShowsEachThirdAndFindsAChangedByte)
{
    const std::string image = bytes(3u << 20, 1);
    // The flash is larger than the image, so success also shows that the compare ends with the
    // image and leaves the zeros behind it alone.
    vFlash(8u << 20, image);
    vt::writeFile(card("img.bin"), image);
    EXPECT_TRUE(U_MOVINAND_bCompareImageToMovinand(card("img.bin").c_str())) << result();
    // One message at the start and one after each MiB, with the percentage rounded down: 1 of 3
    // gives 33, 2 of 3 gives 66.
    EXPECT_EQ(s_messages, (std::vector<std::string>{"Comparing SD Image to MoviNAND (0%)",
                                                    "Comparing SD Image to MoviNAND (33%)",
                                                    "Comparing SD Image to MoviNAND (66%)",
                                                    "Comparing SD Image to MoviNAND (100%)"}));
    EXPECT_EQ(result(), "Image " + card("img.bin") + " was compared successfully");

    std::string changed = image;
    // Offset 17 of the third MiB: two MiB match first, so 66% is the last progress shown before
    // the mismatch.
    changed[(2u << 20) + 17] ^= 1;
    vt::writeFile(card("img.bin"), changed);
    s_messages.clear();
    EXPECT_FALSE(U_MOVINAND_bCompareImageToMovinand(card("img.bin").c_str()));
    EXPECT_EQ(result(), "File data mismatch on compare image " + card("img.bin"));
    EXPECT_EQ(s_messages.back(), "Comparing SD Image to MoviNAND (66%)");
}

TEST_F(MovinandService, CopyWritesTheImageAtTheFlashsStartAndAnEmptyImageIsAnError)
{
    vFlash(4u << 20);
    // The odd 4321 bytes make the last piece a partial one, and are also what does not fit when
    // the same image meets a 1 MiB flash below.
    const std::string image = bytes((1u << 20) + 4321, 2);
    vt::writeFile(card("img.bin"), image);
    EXPECT_TRUE(U_MOVINAND_bCopyImageToMovinand(card("img.bin").c_str())) << result();
    EXPECT_EQ(vt::readFile(at("/dev/nand.raw")).substr(0, image.size()), image);
    EXPECT_EQ(fs::file_size(at("/dev/nand.raw")), 4u << 20) << "the flash never grows";
    EXPECT_EQ(s_messages.back(), "Copying SD Image to MoviNAND (100%)");

    vt::writeFile(card("empty.bin"), "");
    s_messages.clear();
    EXPECT_FALSE(U_MOVINAND_bCopyImageToMovinand(card("empty.bin").c_str()));
    EXPECT_EQ(result(), "Read failed on image copy from " + card("empty.bin"));
    // The 0% message comes before the first read, so it is shown even for an image that has
    // nothing to read.
    EXPECT_EQ(s_messages.front(), "Copying SD Image to MoviNAND (0%)");
    s_messages.clear();
    EXPECT_FALSE(U_MOVINAND_bCompareImageToMovinand(card("empty.bin").c_str()));
    EXPECT_EQ(result(), "MMC Read failed on compare image " + card("empty.bin"));
    EXPECT_EQ(s_messages.front(), "Comparing SD Image to MoviNAND (0%)");

    // An image larger than the flash is not reported copied.
    vFlash(1u << 20);
    EXPECT_FALSE(U_MOVINAND_bCopyImageToMovinand(card("img.bin").c_str()));
    EXPECT_EQ(result(), "MoviNAND write failed on image copy from " + card("img.bin"));
}

TEST_F(MovinandService, ImagingStopsAtTheUnitThatBeginsWithTheSignature)
{
    // The signature begins the unit at 48 KiB of the third chunk.
    std::string flash = bytes(4u << 20, 3);
    const size_t sigAt = (2u << 20) + (48u << 10);
    // The signature text is 25 characters long, so it replaces as many bytes as it has and nothing
    // behind it moves.
    flash.replace(sigAt, 25, MOVINAND_SIGNATURE_TESSAN);
    vFlash(4u << 20, flash);
    vSignature(MOVINAND_SIGNATURE_TESSAN);
    EXPECT_TRUE(U_MOVINAND_bCopyMovinandToImage(card("out.img").c_str())) << result();
    const std::string image = vt::readFile(card("out.img"));
    // The unit with the signature is still written: it starts at 48 KiB and ends at 64 KiB, which
    // gives 2 MiB + 64 KiB.
    EXPECT_EQ(image.size(), (2u << 20) + (64u << 10));
    // Compared inside EXPECT_TRUE so that a failure does not print two MiB of bytes.
    EXPECT_TRUE(image == flash.substr(0, image.size()));
    // The begun third MiB counts as a whole one in the message.
    EXPECT_EQ(s_messages.back(), "Copying MoviNAND to SD Image (3 MB)");
    EXPECT_EQ(result(), "Image " + card("out.img") + " was created successfully");

    // Lake-chart content is not imaged.
    vSignature(MOVINAND_SIGNATURE_VARNEL);
    EXPECT_FALSE(U_MOVINAND_bCopyMovinandToImage(card("v.img").c_str()));
    EXPECT_EQ(result(), "Nothing to image");

    // A flash without the signature anywhere: its end stops the imaging.
    vFlash(2u << 20, bytes(1u << 20, 4));
    // The signature file lets the imaging start, but its end is looked for in the flash itself,
    // where this text does not occur.
    vSignature(MOVINAND_SIGNATURE_PELORN);
    EXPECT_FALSE(U_MOVINAND_bCopyMovinandToImage(card("none.img").c_str()));
    EXPECT_EQ(result(), "No signature found on MoviNAND for " + card("none.img"));
    // The failed image is not removed from the card: all 2 MiB read up to the end of the flash are
    // in it.
    EXPECT_EQ(fs::file_size(card("none.img")), 2u << 20);
}

TEST_F(MovinandService, DirectoryTreesCompareFileByFile)
{
    fs::remove_all(at("/tmp/flashtree"));
    for (const std::string& base : {card("tree"), at("/tmp/flashtree")}) {
        fs::create_directories(base + "/CHARTS/SUB");
        // An empty file on both sides counts as equal here, while an empty image is an error for
        // the image compare.
        vt::writeFile(base + "/empty.dat", "");
        vt::writeFile(base + "/CHARTS/a.nv2", bytes(1500000, 5));
        vt::writeFile(base + "/CHARTS/SUB/b.nv2", "bee");
    }
    // The walk follows the card's tree, so a file found only on the flash is no mismatch.
    vt::writeFile(at("/tmp/flashtree/only-on-flash"), "x");
    EXPECT_TRUE(U_MOVINAND_bCompareDirectory(card("tree").c_str(), at("/tmp/flashtree").c_str(), TRUE)) << result();

    // "bed" is as long as "bee", so only the data can differ; "be" further down is shorter and is
    // reported by its size.
    vt::writeFile(at("/tmp/flashtree/CHARTS/SUB/b.nv2"), "bed");
    EXPECT_FALSE(U_MOVINAND_bCompareDirectory(card("tree").c_str(), at("/tmp/flashtree").c_str(), TRUE));
    EXPECT_EQ(result(), "File data mismatch on compare b.nv2");
    vt::writeFile(at("/tmp/flashtree/CHARTS/SUB/b.nv2"), "be");
    EXPECT_FALSE(U_MOVINAND_bCompareDirectory(card("tree").c_str(), at("/tmp/flashtree").c_str(), TRUE));
    EXPECT_EQ(result(), "File size mismatch on compare b.nv2");

    fs::remove_all(at("/tmp/flashtree/CHARTS/SUB"));
    EXPECT_FALSE(U_MOVINAND_bCompareDirectory(card("tree").c_str(), at("/tmp/flashtree").c_str(), TRUE));
    // Both paths, each ending in "/", the text cut to its 99 characters.
    EXPECT_EQ(result(), ("Couldn't find directories " + card("tree") + "/CHARTS/SUB/ " + at("/tmp/flashtree") +
                         "/CHARTS/SUB/")
                            .substr(0, MOVINAND_MESSAGE_BYTES - 1));

    // A name that would make a path over 126 characters.
    const std::string longName(std::max<long>(1, 127 - (long)card("tree/").size()), 'n');
    // The name is filled up so that the whole path has 127 characters, one over the limit: a
    // prefix of 40 gets 87 letters. The tree is then compared with itself, which rules out a real
    // difference as the cause.
    vt::writeFile(card("tree/") + longName, "x");
    EXPECT_FALSE(U_MOVINAND_bCompareDirectory(card("tree").c_str(), card("tree").c_str(), TRUE));
    // rfind from position 0 tests only the beginning, as the rest of the message is left open
    // here.
    EXPECT_EQ(result().rfind("Path too long", 0), 0u) << result();
    fs::remove_all(at("/tmp/flashtree"));
}

TEST_F(MovinandService, ADirectoryIsNeverReportedCopied)
{
    // The directory exists, so the refusal is not due to a missing source.
    fs::create_directories(card("tree"));
    EXPECT_FALSE(U_MOVINAND_bCopyDirectoryToMovinand(card("tree").c_str(), "S", "sig"));
    EXPECT_EQ(result(), "Directory copy not supported");
}

} // namespace
