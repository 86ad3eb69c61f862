/*
 * Checks the plist reader and writer in both directions: against Python's plistlib as an
 * independent implementation, against themselves, and against malformed text. Values travel as
 * Variant trees through parse and serialize, or through readList and writeList, which work on
 * files whose root is an array. Failure gives a null Variant or an empty list together with a
 * non-empty error, and success leaves the error empty.
 */
#include "engine/PropertyList.h"

#include <gtest/gtest.h>

#include <string>

#include "ProgramRun.h"
#include "TempDir.h"
#include "engine/FileUtils.h"

using engine::FileUtils;

using engine::PropertyList;
using engine::Variant;
using engine::VariantList;
using engine::VariantMap;

namespace {

// Runs Python with the script and returns what it printed.
std::string runPython(const std::string& script, const TempDir& dir) {
    const std::string file = dir.write("script.py", script);
    const testsupport::ProgramRun run = testsupport::runProgram("/usr/bin/python3 " + file);
    // On failure the output gets an extra line, so the caller's comparison fails and shows what
    // was printed.
    return run.status == 0 ? run.output : run.output + "\n(python failed)";
}

// Covers the value kinds and the characters that XML must escape. -9007199254740993 is -(2^53 +
// 1), which a double cannot hold: an integer passed through one would come back ending in 992.
VariantList clearRecords() {
    return VariantList{
        Variant(VariantMap{{"mid", 12}, {"diff", 2}, {"score", "987654"}, {"clear", 3}, {"play", 1}}),
        Variant(VariantMap{{"mid", 3}, {"diff", 1}, {"rate", 0.25}, {"full", true}, {"gone", false}}),
        Variant("名前 <&> \"quoted\""),
        Variant(VariantList{Variant(-9007199254740993LL), Variant(VariantList{}), Variant(VariantMap{})}),
    };
}

TEST(PropertyList, PythonReadsWhatWeWrite) {
    TempDir dir;
    const std::string path = dir.path() + "save.plist";
    ASSERT_TRUE(PropertyList::writeList(path, clearRecords()));
    // The keys are sorted to make the text independent of map order, and ensure_ascii is off so
    // the Japanese characters appear as themselves.
    const std::string printed = runPython(
        "import plistlib, json\n"
        "with open('" +
            path +
            "', 'rb') as f: root = plistlib.load(f)\n"
            "print(json.dumps(root, sort_keys=True, ensure_ascii=False))\n",
        dir);
    EXPECT_EQ(printed,
              "[{\"clear\": 3, \"diff\": 2, \"mid\": 12, \"play\": 1, \"score\": \"987654\"}, "
              "{\"diff\": 1, \"full\": true, \"gone\": false, \"mid\": 3, \"rate\": 0.25}, "
              "\"名前 <&> \\\"quoted\\\"\", [-9007199254740993, [], {}]]\n");
}

TEST(PropertyList, WeReadWhatPythonWrites) {
    TempDir dir;
    const std::string path = dir.path() + "from-python.plist";
    // plistlib writes the bytes value as a base64 data element; the reader must decode it to a
    // string of three bytes, the first of them NUL.
    const std::string printed = runPython(
        "import plistlib\n"
        "root = [{'mid': 12, 'diff': 2, 'score': '987654'}, {'rate': 0.1, 'on': True, 'off': False},\n"
        "        'ハード & <easy>', [[], {}, -5, 1e300], b'\\x00\\x01A']\n"
        "with open('" +
            path +
            "', 'wb') as f: plistlib.dump(root, f)\n"
            "print('ok')\n",
        dir);
    // Stops here if Python failed, since there would be no sound file to read.
    ASSERT_EQ(printed, "ok\n");
    std::string error;
    const VariantList list = PropertyList::readList(path, &error);
    EXPECT_EQ(error, "");
    // The length 3 keeps the leading NUL, and the split literal stops "A" from being taken as
    // another hex digit of \x01.
    const VariantList expected{
        Variant(VariantMap{{"mid", 12}, {"diff", 2}, {"score", "987654"}}),
        Variant(VariantMap{{"rate", 0.1}, {"on", true}, {"off", false}}),
        Variant("ハード & <easy>"),
        Variant(VariantList{Variant(VariantList{}), Variant(VariantMap{}), Variant(-5), Variant(1e300)}),
        Variant(std::string("\x00\x01"
                            "A",
                            3)),
    };
    EXPECT_EQ(list, expected);
}

TEST(PropertyList, WritesAndReadsBackTheSameValues) {
    TempDir dir;
    const std::string path = dir.path() + "round.plist";
    ASSERT_TRUE(PropertyList::writeList(path, clearRecords()));
    // Starts non-empty to show that a successful read clears it.
    std::string error = "unset";
    EXPECT_EQ(PropertyList::readList(path, &error), clearRecords());
    EXPECT_EQ(error, "");
}

TEST(PropertyList, AFloatReadsBackAsADoubleOfTheSameValue) {
    TempDir dir;
    const std::string path = dir.path() + "float.plist";
    // Widened to double, 0.1f is about 0.10000000149, so writing it with a double's digits would
    // give a different text and value.
    ASSERT_TRUE(PropertyList::writeList(path, {Variant(0.1f), Variant(0.1)}));
    EXPECT_NE(FileUtils::instance().readText(path).find("<real>0.1</real>\n\t<real>0.1</real>"),
              std::string::npos);
    // The float is written with the digits of its own precision, so it reads back as 0.1.
    EXPECT_EQ(PropertyList::readList(path), (VariantList{Variant(0.1), Variant(0.1)}));
}

TEST(PropertyList, MalformedDocumentsReadAsEmptyWithAReason) {
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // Besides broken markup, the cases hold well-formed XML with bad contents:
    // 99999999999999999999 is beyond the signed 64-bit maximum of 9223372036854775807, a dict
    // needs a key before each value and a value after each key, and nothing may follow the closing
    // plist tag.
    for (const std::string& text : {
             std::string(""),
             std::string("not xml at all"),
             head,
             head + "<array><integer>1</integer>",
             head + "<array><integer>12x</integer></array></plist>",
             head + "<array><integer>99999999999999999999</integer></array></plist>",
             head + "<array><real>fast</real></array></plist>",
             head + "<array><dict><string>no key</string></dict></array></plist>",
             head + "<array><dict><key>k</key></dict></array></plist>",
             head + "<array><unknown/></array></plist>",
             head + "<array><string>&bogus;</string></array></plist>",
             head + "<array><string>&#0;</string></array></plist>",
             head + "<array></dict></plist>",
             head + "<array/></plist><array/>",
             head + std::string(100000, '<'),
             head +
                 [] {
                     // 100000 open arrays: the parser has to give an error here, where unlimited
                     // recursion could exhaust the stack.
                     std::string deep;
                     for (int i = 0; i < 100000; ++i) {
                         deep += "<array>";
                     }
                     return deep;
                 }(),
         }) {
        // Cut to 80 characters because two of the texts are over 100000 long.
        SCOPED_TRACE(text.substr(0, 80));
        std::string error;
        // Null, and not the part read so far: an array that breaks off after its first element
        // gives nothing at all.
        EXPECT_TRUE(PropertyList::parse(text, &error).isNull());
        EXPECT_NE(error, "");
    }
}

TEST(PropertyList, ReadsReferencesCdataCommentsAndEmptyElements) {
    // The text starts with a UTF-8 byte order mark, which must be skipped. &#x3042; is あ in hex
    // and &#65; is A in decimal, CDATA is taken literally, the spaces and plus sign around 7 are
    // accepted, and a date stays a string.
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x.dtd\">\n"
        "<plist version=\"1.0\"><array>\n"
        "  <string>a&amp;b&#x3042;&#65;</string><string/><string><![CDATA[<raw>]]></string>\n"
        "  <integer> +7 </integer><true/><false></false><dict/><date>2020-01-02T03:04:05Z</date>\n"
        "</array></plist>\n";
    std::string error;
    const Variant root = PropertyList::parse(text, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(root,
              Variant(VariantList{Variant("a&bあA"), Variant(""), Variant("<raw>"), Variant(7), Variant(true),
                                  Variant(false), Variant(VariantMap{}), Variant("2020-01-02T03:04:05Z")}));
}

TEST(PropertyList, AFileThatIsMissingBrokenOrNotAListReadsAsEmpty) {
    TempDir dir;
    engine::FileUtils::instance().setWritablePath(dir.path());
    // Sound XML with a dict at the root: parse would accept it, but readList wants an array.
    dir.write("save/dict.plist", PropertyList::serialize(Variant(VariantMap{{"a", 1}})));
    dir.write("save/broken.plist", "<plist><array><integer>1</integer>");
    // The names are relative and are found below the writable folder set above; the error must
    // contain the name as the caller gave it.
    for (const std::string name : {"save/none.plist", "save/dict.plist", "save/broken.plist"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_TRUE(PropertyList::readList(name, &error).empty());
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

TEST(PropertyList, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.path() + "save.plist";
    ASSERT_TRUE(PropertyList::writeList(path, {Variant(1)}));
    // Fails because writeList does not create the missing folder.
    EXPECT_FALSE(PropertyList::writeList(dir.path() + "missing-folder/save.plist", {Variant(2)}));
    EXPECT_EQ(PropertyList::readList(path), VariantList{Variant(1)});
}

}  // namespace
