// sfview as a command: identification, options, exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/run_command.hpp"
#include "sf/host/identify.hpp"
#include "sf/host/image.hpp"

namespace fs = std::filesystem;

namespace {

using Result = sftest::CommandResult;

Result Sfview(const std::string& args) { return sftest::RunCommand(std::string(SF_SFVIEW) + " " + args); }

std::string Sample() { return std::string(SF_SAMPLES_DIR) + "/welcome.txt"; }

class Temp {
 public:
  explicit Temp(const std::string& content, const std::string& name = "doc.txt") {
    char pattern[] = "/tmp/sfview-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream(dir_ / name, std::ios::binary) << content;
    path_ = dir_ / name;
  }
  ~Temp() { fs::remove_all(dir_); }
  std::string path() const { return path_.string(); }

 private:
  fs::path dir_;
  fs::path path_;
};

TEST(Sfview, ShowsTheSample) {
  const Result r = Sfview(Sample());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Welcome to the stream-filter viewer."), std::string::npos);
  EXPECT_NE(r.out.find("Columns:\tone\ttwo\tthree\n"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(Sfview, ListsThePlainTextPlugin) {
  const Result r = Sfview("--list");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("fltunformatted\n"), std::string::npos);
  for (const char* row : {"4000", "ASCII 7 bit", "4004", "ASCII 8 bit", "4002", "ANSI 7 bit", "4005",
                          "ANSI 8 bit", "4003", "Unicode"}) {
    EXPECT_NE(r.out.find(row), std::string::npos) << row;
  }
}

TEST(Sfview, PrintsTheInformationCodes) {
  const Result r = Sfview("--info fltunformatted");
  EXPECT_EQ(r.status, 0);
  for (const char* line : {" 1 SaveData size:        6\n", " 2 private data size:    14\n",
                           " 3 value 3:              0\n", " 4 value 4:              400\n",
                           " 5 value 5:              440\n", " 6 file types:           5\n",
                           " 7 file ids:             4000 4004 4002 4005 4003\n",
                           " 8 build date:           \"Dec 13 1994\"\n",
                           " 9 build time:           \"08:41:03\"\n", "12 signature:            0x53463934\n",
                           "    4005  class 0x78 word processing  \"ANSI 8 bit\"\n",
                           "    4003  class 0x78 word processing  \"Unicode\"\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
}

TEST(Sfview, TheBreakPolicyDoesNotChangeTheOutput) {
  const Result trace = Sfview("--trace " + Sample());
  const Result every = Sfview("--trace --stop-every-break " + Sample());
  const Result third = Sfview("--stop-every 3 --trace " + Sample());
  EXPECT_EQ(trace.status, 0);
  EXPECT_EQ(trace.out, every.out);
  EXPECT_EQ(trace.out, third.out);
  EXPECT_EQ(Sfview(Sample()).out, Sfview("--stop-every-break " + Sample()).out);
}

TEST(Sfview, ExitStatus) {
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  const Temp refused("open -4\nsection\n", "refused.script");
  const Temp failing("section\nSOSETSECTIONTYPE 0\nread\nSOEMITCHAR 65\nreturn -3\n", "failing.script");
  const std::string script = std::string("--plugin ") + SF_TEST_PLUGIN_DIR + "/fltscript.so ";
  const Case cases[] = {
      {"", 2, "no file given"},
      {"--bogus " + Sample(), 2, "unknown option"},
      {"--stop-every 0 " + Sample(), 2, "--stop-every"},
      {"--type x " + Sample(), 2, "--type"},
      {Sample() + " " + Sample(), 2, "only one file"},
      {"/nonexistent/file.txt", 1, "No such file"},
      {"--plugin fltnothing " + Sample(), 1, "no plug-in"},
      {"--type 1 " + Sample(), 1, "no plug-in"},
      {script + refused.path(), 1, "code -4"},
      {script + failing.path(), 1, "code -3"},
      {"--type 4003 " + Sample(), 0, nullptr},
      {"--plugins /nonexistent " + Sample(), 2, "plug-in directory"},
  };
  for (const Case& c : cases) {
    const Result r = Sfview(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    if (c.message != nullptr) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
  }
}

TEST(Sfview, IdentifiesUnicodeByItsByteOrderMark) {
  const std::string utf16("\xFF\xFE" "H\0i\0\r\0\n\0", 10);
  const Temp doc(utf16, "doc.dat");
  const Result r = Sfview(doc.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Hi\n");
}

TEST(Sfview, AFileNoPluginReadsIsShownOnlyWhenItLooksLikeText) {
  struct Case {
    std::string content;
    const char* name;
    int status;
    const char* out;
    const char* err;
  };
  std::string binary(64, '\0');
  binary.replace(0, 4, "\x07\x01\x02\x03");
  const Case cases[] = {
      {"words\r\nand more\r\n", "doc.dat", 0, "words\nand more\n", ""},
      {"", "empty.doc", 0, "", ""},
      {std::string("\xFE\xFF\0H\0i", 6), "doc.bin", 0, "Hi\n", ""},
      {binary, "doc.bin", 1, "", "doc.bin: no plug-in reads this format\n"},
      {std::string("\xFFWPC\x10\0\0\0\x01\x0A\x02\x01", 12), "letter.doc", 1, "",
       "letter.doc: no plug-in reads this format (its first bytes suggest WordPerfect 6.1)\n"},
  };
  for (const Case& c : cases) {
    const Temp doc(c.content, c.name);
    const Result r = Sfview(doc.path());
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    if (*c.err == '\0') {
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_TRUE(r.err.ends_with(c.err)) << c.name << "\n" << r.err;
    }
  }
  // Forcing still reads it.
  const Temp doc(binary, "doc.bin");
  EXPECT_EQ(Sfview("--type 4005 " + doc.path()).status, 0);
  EXPECT_EQ(Sfview("--plugin fltunformatted " + doc.path()).status, 0);
}

TEST(Sfview, DoubleDashEndsTheOptions) {
  const Temp doc("hello\n", "-x.txt");
  const std::string in = "cd " + fs::path(doc.path()).parent_path().string() + " && " + SF_SFVIEW;
  const Result shown = sftest::RunCommand(in + " -- -x.txt");
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "hello\n");
  EXPECT_EQ(sftest::RunCommand(in + " --trace -- -x.txt").status, 0);
  const Result option = sftest::RunCommand(in + " -x.txt");
  EXPECT_EQ(option.status, 2);
  EXPECT_NE(option.err.find("unknown option -x.txt"), std::string::npos) << option.err;
  EXPECT_EQ(sftest::RunCommand(in + " -- -x.txt -x.txt").status, 2);
}

TEST(Sfview, AFifoIsRefusedAtOnce) {
  const Temp dir("", "unused");
  const fs::path fifo = fs::path(dir.path()).parent_path() / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string args : {"", "--ls ", "--trace "}) {
    const Result r = sftest::RunCommand("timeout 20 " + std::string(SF_SFVIEW) + " " + args + fifo.string());
    EXPECT_EQ(r.status, 1) << args << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << args << r.err;
  }
  const Result plugin = sftest::RunCommand("timeout 20 " + std::string(SF_SFVIEW) + " --plugin " + fifo.string() +
                                           " " + Sample());
  EXPECT_EQ(plugin.status, 1) << plugin.err;
}

TEST(Sfview, CodePageOptionIsAccepted) {
  const Result r = Sfview("--codepage 1253 " + Sample());
  EXPECT_EQ(r.status, 0);
}

}  // namespace

namespace {

// Word for Windows 2 and Macintosh Word documents are found by their first
// bytes; the Word for DOS ones still go to their own plug-in, and a compound
// .doc never reaches the older Word plug-in.
TEST(Sfview, IdentifiesWordForWindowsAndMacintosh) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/wp-microsoft/fltmsmacwin12/tests/fixtures/";
  const std::pair<std::string, const char*> files[] = {
      {fixtures + "mac5-pieces.mcw", "1073"}, {fixtures + "mac5-header.mcw", "1073"},
      {fixtures + "mac4.mcw", "1030"}, {fixtures + "win2-pieces.doc", "1065"},
      {fixtures + "win1.doc", "1054"}};
  for (const auto& [file, type] : files) {
    const Result r = Sfview(file);
    EXPECT_EQ(r.status, 0) << file << r.err;
    EXPECT_EQ(r.out, Sfview(std::string("--type ") + type + " " + file).out) << file;
    EXPECT_NE(r.out.find("paragraph"), std::string::npos) << file;
  }
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/word-processor/";
  if (!fs::exists(corpus + "NEWSSLID.DOC")) GTEST_SKIP() << "no sample documents";
  const Result news = Sfview(corpus + "NEWSSLID.DOC");
  EXPECT_EQ(news.status, 0);
  EXPECT_EQ(news.out, Sfview("--type 1065 " + corpus + "NEWSSLID.DOC").out);
  EXPECT_NE(news.out.find("Introduction to NEWS"), std::string::npos);

  const std::string dos = std::string(SF_SOURCE_DIR) + "/filters/wp-microsoft/fltworddos/tests/fixtures/long-word5.doc";
  EXPECT_EQ(Sfview(dos).out, Sfview("--plugin fltworddos " + dos).out);

  // With only the Word for Windows 2 plug-in there, nothing reads the
  // compound document.
  char pattern[] = "/tmp/sfview-test-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  fs::create_symlink(fs::path(SF_PLUGIN_DIR) / "fltmsmacwin12.so", dir / "fltmsmacwin12.so");
  EXPECT_NE(Sfview("--plugins " + dir.string() + " " + corpus + "simple-table.doc").status, 0);
  EXPECT_EQ(Sfview("--plugins " + dir.string() + " " + corpus + "NEWSSLID.DOC").status, 0);
  fs::remove_all(dir);
}

// Word for Windows 6 documents, plain and compound, are read without a type.
TEST(Sfview, IdentifiesWordForWindows6) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/wp-microsoft/fltwinword6/tests/fixtures/";
  std::vector<std::string> files = {fixtures + "word6-plain.doc", fixtures + "word6-compound.doc"};
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/word-processor/";
  for (const char* name : {"57843.doc", "Bug60942b.doc", "Word95.doc", "Bug50955.doc", "TestInvertedClassID.doc"}) {
    if (fs::exists(corpus + name)) files.push_back(corpus + name);
  }
  for (const std::string& file : files) {
    const Result r = Sfview(file);
    EXPECT_EQ(r.status, 0) << file << r.err;
    EXPECT_EQ(r.out, Sfview("--type 1082 " + file).out) << file;
  }
}

// A Works for the Macintosh document behind a MacBinary header is found by
// the file type and creator the header keeps.
TEST(Sfview, IdentifiesWorksForTheMacintoshBehindAMacBinaryHeader) {
  const std::string file =
      std::string(SF_SOURCE_DIR) + "/filters/wp-microsoft/fltmacworkswp/tests/fixtures/macbinary.wps";
  const Result r = Sfview(file);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Sfview("--type 1060 " + file).out);
  EXPECT_FALSE(r.out.empty());
}

TEST(Sfview, IdentifiesWorksDocuments) {
  const std::string flat = std::string(SF_SOURCE_DIR) + "/filters/wp-microsoft/fltmsintegrated/tests/fixtures/formatted.wps";
  const Result r = Sfview(flat);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Sfview("--type 1048 " + flat).out);
  EXPECT_NE(r.out.find("Paragraph 1"), std::string::npos);
  const std::string works3 = std::string(SF_CORPUS_DIR) + "/word-processor/testWORKSWordProcessor3.0.wps";
  if (!fs::exists(works3)) GTEST_SKIP() << "no sample documents";
  const Result w3 = Sfview(works3);
  EXPECT_EQ(w3.status, 0) << w3.err;
  EXPECT_EQ(w3.out, Sfview("--type 1093 " + works3).out);
  EXPECT_NE(w3.out.find("This is an example document"), std::string::npos);
  // A newer Works document has no "MN0": refused.
  EXPECT_NE(Sfview(std::string(SF_CORPUS_DIR) + "/word-processor/testWORKS2000.wps").status, 0);
}

// Ami Pro documents are found by their first tag, as if asked for by FileId.
TEST(Sfview, IdentifiesAmiPro) {
  const std::string sample = std::string(SF_CORPUS_DIR) + "/word-processor/testAmiPro12.sam";
  if (!fs::exists(sample)) GTEST_SKIP() << "no sample documents";
  const Result r = Sfview(sample);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Sluwe Sjaantje sloeg de slome slager"), std::string::npos);
  EXPECT_EQ(r.out, Sfview("--type 1057 " + sample).out);
}

// A picture embedded in an Ami Pro document is written out as its bytes.
TEST(Sfview, ExtractsAmiProPictures) {
  const std::string doc =
      std::string(SF_SOURCE_DIR) + "/filters/wp-wordperfect-lotus/fltlotusprowp/tests/fixtures/pictures.sam";
  const fs::path out = fs::temp_directory_path() / ("sfview-ami-pictures-" + std::to_string(::getpid()));
  fs::remove_all(out);
  fs::create_directories(out);
  const Result r = Sfview("--extract-pictures " + out.string() + " " + doc);
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream in(out / "picture-001.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "BM" + std::string(60, 'b'));
  fs::remove_all(out);
}

// Word pictures are written out as their data: a Windows 2 metafile after
// its header, a Word 6 picture from the "WordDocument" stream, and an
// embedded object's picture stream (a metafile from its offset 8); the
// object's storage is only reported.
TEST(Sfview, ExtractsWordPictures) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-microsoft/";
  auto pattern = [](size_t n, int from) {
    std::string b;
    for (size_t i = 0; i < n; ++i) b += static_cast<char>(from + static_cast<int>(i % 32));
    return b;
  };
  struct Case {
    const char* document;
    std::vector<std::pair<const char*, std::string>> files;
    bool storage;  // an object's storage is reported
  };
  const Case cases[] = {
      {"fltmsmacwin12/tests/fixtures/win2-pictures.doc", {{"picture-001.dat", pattern(24, 0x40)}}, false},
      {"fltwinword6/tests/fixtures/word6-pictures.doc",
       {{"picture-001.dat", pattern(40, 0x40)},
        {"picture-003.dat", std::string(24, 'p')},
        {"picture-004.dat", std::string(32, 'm')}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const fs::path out = fs::temp_directory_path() / ("sfview-word-pictures-" + std::to_string(::getpid()));
    fs::remove_all(out);
    fs::create_directories(out);
    const Result r = Sfview("--extract-pictures " + out.string() + " " + dir + c.document);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& [name, bytes] : c.files) {
      std::ifstream in(out / name, std::ios::binary);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bytes) << name;
    }
    EXPECT_EQ(r.err.find("(a storage, not written)") != std::string::npos, c.storage) << r.err;
    fs::remove_all(out);
  }
}

// Excel worksheets by their BOF, workbooks by their "Book" stream; the
// checks name the plug-in and the type.
TEST(Sfview, IdentifiesExcelWorksheets) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltexcel/tests/fixtures/";
  const Result check = Sfview("--check " + fixtures + "basic3.xls");
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("fltexcel"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("1415"), std::string::npos) << check.out;
  const Result book = Sfview(fixtures + "workbook5.xls");
  EXPECT_EQ(book.status, 0) << book.err;
  EXPECT_NE(book.out.find("three"), std::string::npos) << book.out;
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/spreadsheet/";
  if (!fs::exists(corpus + "CRLFX5_2.XLS")) GTEST_SKIP() << "no sample documents";
  for (const char* name : {"CRLFX5_2.XLS", "CRLFX5_3.XLS", "CRLFX5_4.XLS", "CRLFR9_4.XLS", "CRLFX5_5.XLS",
                           "CRLFR9_5.XLS", "1900.biff5", "1904.biff5", "AuthorK95.xls", "RkNumber.xls",
                           "Test95J.xls", "defined_names_simple.xls", "merge_cells.xls", "number_format.xls",
                           "numfmt_1_russian.xls", "rich_text_stress.xls", "testEXCEL_5.xls",
                           "text_and_numbers.xls", "write.xls", "write_57.xls"}) {
    const Result doc = Sfview(corpus + name);
    EXPECT_EQ(doc.status, 0) << name << " " << doc.err;
    EXPECT_FALSE(doc.out.empty()) << name;
  }
  for (const char* name : {"password_2002_40_xor.xls", "60284.xls", "CRLFR9.XLS", "xor-encryption-abc.xls"}) {
    EXPECT_EQ(Sfview(corpus + name).status, 1) << name;
  }
}

// Lotus Manuscript documents are found by their first block's revision
// command, as if asked for by FileId.
TEST(Sfview, IdentifiesManuscript) {
  for (const char* name : {"minimal.ms", "revision1.ms", "revision2.ms"}) {
    const std::string doc =
        std::string(SF_SOURCE_DIR) + "/filters/wp-wordperfect-lotus/fltlotustechwriter/tests/fixtures/" + name;
    const Result r = Sfview(doc);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Sfview("--type 1044 " + doc).out);
  }
  EXPECT_EQ(Sfview(std::string(SF_SOURCE_DIR) +
                   "/filters/wp-wordperfect-lotus/fltlotustechwriter/tests/fixtures/minimal.ms").out,
            "Hello world\n");
}

// Worksheets of records are found by their first records; the checks name
// the plug-in and the type.
TEST(Sfview, IdentifiesClassicWorksheets) {
  const std::string wk1 = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltclassicsheet/tests/fixtures/basic.wk1";
  const Result r = Sfview(wk1);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Sfview("--type 1402 " + wk1).out);
  EXPECT_NE(r.out.find("Hi"), std::string::npos);
  const Result check = Sfview("--check " + wk1);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("fltclassicsheet"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("1402"), std::string::npos) << check.out;
  // A Works for Windows 3 spreadsheet in a compound file; the values stored
  // 100 times are shown as meant.
  const std::string works3 = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltclassicsheet/tests/fixtures/works3.wks";
  const Result w3 = Sfview(works3);
  EXPECT_EQ(w3.status, 0) << w3.err;
  EXPECT_EQ(w3.out, Sfview("--type 1426 " + works3).out);
  EXPECT_NE(w3.out.find("Name\t12.5\t35000\t0.25\n"), std::string::npos) << w3.out;
  EXPECT_NE(w3.out.find("\t0.97"), std::string::npos) << w3.out;
  const Result w3check = Sfview("--check " + works3);
  EXPECT_EQ(w3check.status, 0) << w3check.err;
  EXPECT_NE(w3check.out.find("with fltclassicsheet as FileId 1426"), std::string::npos) << w3check.out;
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/spreadsheet/";
  if (!fs::exists(corpus + "PF.WK1")) GTEST_SKIP() << "no sample documents";
  // A Works 3 word-processor document is not taken for a spreadsheet.
  const Result wp3 = Sfview("--check " + std::string(SF_CORPUS_DIR) + "/word-processor/testWORKSWordProcessor3.0.wps");
  EXPECT_EQ(wp3.out.find("fltclassicsheet"), std::string::npos) << wp3.out;
  EXPECT_NE(wp3.out.find("as FileId 1093"), std::string::npos) << wp3.out;
  for (const char* name : {"testLotus123.wks", "PF.WK1", "KSBASE.WK1", "PEYNEVAL.WK1", "CRLFR9.WK1",
                           "virginia_queen.wk1", "crlfw4_2.wks", "KSBASE.WQ1", "KSBASE.WQ2", "KS4000.WQ2",
                           "DEST.WQ2", "SOURCE.WQ2", "crlfw4_3.wks", "crlfw4_4.wks"}) {
    const Result doc = Sfview(corpus + name);
    EXPECT_EQ(doc.status, 0) << name << " " << doc.err;
    EXPECT_FALSE(doc.out.empty()) << name;
  }
}

// First Choice spreadsheets are found by their signature at offset 8.
TEST(Sfview, IdentifiesFirstChoiceSpreadsheets) {
  const std::string file = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltfirstchoicess/tests/fixtures/sheet.fcs";
  const Result r = Sfview(file);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Sfview("--type 1414 " + file).out);
  EXPECT_NE(r.out.find("first last\t0.25"), std::string::npos) << r.out;
  const Result check = Sfview("--check " + file);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("fltfirstchoicess"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("1414"), std::string::npos) << check.out;
}

// Professional Plan worksheets are found by their first record.
TEST(Sfview, IdentifiesProfessionalPlanWorksheets) {
  const std::string file = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltprofplan/tests/fixtures/plan.pln";
  const Result r = Sfview(file);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Sfview("--type 1413 " + file).out);
  EXPECT_NE(r.out.find("Budget 1995\tJan\tFeb"), std::string::npos) << r.out;
  const Result check = Sfview("--check " + file);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("fltprofplan"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("1413"), std::string::npos) << check.out;
}

// OS/2 worksheets are found by their file header record.
TEST(Sfview, IdentifiesOs2Worksheets) {
  const std::string file = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltlotusos2/tests/fixtures/two_sheets.wk2";
  const Result r = Sfview(file);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Sfview("--type 1430 " + file).out);
  const Result check = Sfview("--check " + file);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("fltlotusos2"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("1430"), std::string::npos) << check.out;
}

// Quattro Pro for Windows notebooks are found by their BOF and name; a
// Multiplan 4 sheet (no signature) is read when asked for by FileId and is
// claimed by no other plug-in.
TEST(Sfview, IdentifiesQuattroProForWindowsAndReadsMultiplanByFileId) {
  const std::string notebook = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltquattrowin/tests/fixtures/notebook.wb1";
  const Result r = Sfview(notebook);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Sfview("--type 1420 " + notebook).out);
  const Result check = Sfview("--check " + notebook);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("fltquattrowin"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("1420"), std::string::npos) << check.out;
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/spreadsheet/";
  if (fs::exists(corpus + "testQuattro.wb1")) {
    const Result doc = Sfview(corpus + "testQuattro.wb1");
    EXPECT_EQ(doc.status, 0) << doc.err;
    EXPECT_NE(doc.out.find("X\tY\tZ"), std::string::npos) << doc.out;  // labels without their prefix
  }
  const std::string sheet = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltmultiplan/tests/fixtures/sheet30.mp";
  const Result mp = Sfview("--type 1425 " + sheet);
  EXPECT_EQ(mp.status, 0) << mp.err;
  EXPECT_NE(mp.out.find("row 30"), std::string::npos) << mp.out;
  EXPECT_NE(Sfview(sheet).status, 0);
  const std::string mws = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltmacworksss/tests/fixtures/macbinary.mws";
  const Result works = Sfview("--type 1417 " + mws);
  EXPECT_EQ(works.status, 0) << works.err;
  EXPECT_NE(works.out.find("Item"), std::string::npos) << works.out;
  EXPECT_NE(Sfview(mws).status, 0);
  // Enable spreadsheets by their name.
  const std::string ssf = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltenablesheet/tests/fixtures/sheet.ssf";
  const Result enable = Sfview(ssf);
  EXPECT_EQ(enable.status, 0) << enable.err;
  EXPECT_NE(enable.out.find("Item\tHi"), std::string::npos) << enable.out;
  EXPECT_NE(enable.out.find("12.34"), std::string::npos) << enable.out;
  // CEO spreadsheets only when asked for.
  const std::string ceo = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltdgspreadsheet/tests/fixtures/small.ceo";
  const Result dg = Sfview("--type 1423 " + ceo);
  EXPECT_EQ(dg.status, 0) << dg.err;
  EXPECT_NE(dg.out.find("abc"), std::string::npos) << dg.out;
  EXPECT_NE(Sfview(ceo).status, 0);
  // SuperCalc 5 worksheets by their signature.
  const std::string cal = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltsupercalc/tests/fixtures/sheets.cal";
  const Result sc = Sfview(cal);
  EXPECT_EQ(sc.status, 0) << sc.err;
  EXPECT_NE(sc.out.find("second"), std::string::npos) << sc.out;
  const Result scCheck = Sfview("--check " + cal);
  EXPECT_EQ(scCheck.status, 0) << scCheck.err;
  EXPECT_NE(scCheck.out.find("fltsupercalc"), std::string::npos) << scCheck.out;
}

// Release 3 to 5 worksheets are found by their BOF's version.
TEST(Sfview, IdentifiesReleaseThreeToFiveWorksheets) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/spreadsheet/fltlotus3/tests/fixtures/";
  for (const auto& [file, type] : {std::pair{"two_sheets.wk3", "1403"}, std::pair{"styled.wk4", "1421"}}) {
    const Result r = Sfview(fixtures + file);
    EXPECT_EQ(r.status, 0) << file << " " << r.err;
    EXPECT_EQ(r.out, Sfview(std::string("--type ") + type + " " + fixtures + file).out) << file;
    const Result check = Sfview("--check " + fixtures + file);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("fltlotus3"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(type), std::string::npos) << check.out;
  }
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/spreadsheet/";
  if (!fs::exists(corpus + "CRLFR9.WK3")) GTEST_SKIP() << "no sample documents";
  for (const char* name : {"CRLFR9.WK3", "PEYTREND.WK3", "crlfq9.wk3", "write_L3.wk3", "CRLFR9.WK4", "crlfq9.wk4",
                           "write_L45.wk4", "testLotus123-lotusftp.wk4"}) {
    const Result doc = Sfview(corpus + name);
    EXPECT_EQ(doc.status, 0) << name << " " << doc.err;
    EXPECT_NE(doc.out.find("== "), std::string::npos) << name;
  }
}

// WordPerfect 6.1 documents are found by their first bytes, as if asked
// for by FileId.
TEST(Sfview, IdentifiesWordPerfectForTheMacintosh) {
  const std::string fixtures =
      std::string(SF_SOURCE_DIR) + "/filters/wp-wordperfect-lotus/fltmacwordperfect2/tests/fixtures/";
  const std::pair<std::string, const char*> files[] = {{fixtures + "text.wp3", "1080"},
                                                       {fixtures + "macbinary.wp3", "1080"},
                                                       {fixtures + "table.wp3", "1080"},
                                                       {fixtures + "boxes.wp3", "1080"},
                                                       {fixtures + "version2.wp2", "1059"}};
  for (const auto& [file, type] : files) {
    const Result r = Sfview(file);
    EXPECT_EQ(r.status, 0) << file << r.err;
    EXPECT_FALSE(r.out.empty()) << file;
    EXPECT_EQ(r.out, Sfview(std::string("--type ") + type + " " + file).out) << file;
  }
}

// Headerless documents by the framing of their function codes; a text in
// CP1252 with accented letters stays text.
TEST(Sfview, IdentifiesMacWordPerfect1) {
  const std::string fixtures =
      std::string(SF_SOURCE_DIR) + "/filters/wp-wordperfect-lotus/fltmacwordperfect1/tests/fixtures/";
  for (const char* name : {"text.wp1", "macbinary.wp1", "notes.wp1", "columns.wp1"}) {
    const std::string file = fixtures + name;
    const Result r = Sfview(file);
    EXPECT_EQ(r.status, 0) << file << r.err;
    EXPECT_FALSE(r.out.empty()) << file;
    EXPECT_EQ(r.out, Sfview("--type 1035 " + file).out) << file;
  }
  const Temp letter("Ch\xE8re Am\xE9lie, \xC0 bient\xF4t \xE0 la f\xEAte.\r\n", "letter.txt");
  const Result text = Sfview(letter.path());
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, Sfview("--type 4005 " + letter.path()).out);
  EXPECT_NE(text.out, Sfview("--type 1035 " + letter.path()).out);
}

// WordStar 5 to 7 by their header sequence, under any name; 4 by its
// names; 2000 by its header's code 118. Text keeps the text plug-in.
TEST(Sfview, IdentifiesWordStarDocuments) {
  const std::string ws = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltwordstar/tests/fixtures/";
  const std::string ws2k = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltwordstar2k/tests/fixtures/";
  const struct {
    std::string file;
    const char* type;
  } cases[] = {{ws + "letter.ws", "1003"},        {ws + "report.ws5", "1002"},       {ws + "notes.ws6", "1050"},
               {ws + "cut.ws7", "1067"},          {ws2k + "letter.ws2k", "1004"},    {ws2k + "columns.ws2k", "1004"}};
  for (const auto& c : cases) {
    const Result r = Sfview("--trace " + c.file);
    EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << c.file;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type ") + c.type + " " + c.file).out) << c.file;
  }
  std::ifstream in(ws + "notes.ws6", std::ios::binary);
  const std::string notes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Temp renamed(notes, "notes.doc");
  EXPECT_EQ(Sfview("--trace " + renamed.path()).out, Sfview("--trace --type 1050 " + renamed.path()).out);
  const Temp text("Plain words of a letter.\r\n", "letter.txt");
  EXPECT_EQ(Sfview("--trace " + text.path()).out, Sfview("--trace --type 4005 " + text.path()).out);
  const Temp named("Plain words of a letter.\r\n", "letter.ws");
  EXPECT_EQ(Sfview("--trace " + named.path()).out, Sfview("--trace --type 1003 " + named.path()).out);
}

// PC-File letters by their margin line and a dot-command line; texts of
// either code page, and a text whose first line only looks like a margin
// line, stay plain text.
TEST(Sfview, IdentifiesPcFileLetters) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltpcfile/tests/fixtures/";
  for (const char* name : {"letter.let", "tail.let"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1043 " + dir + name).out) << name;
  }
  for (const char* text : {"Caf\x82 cr\x8Ame\r\n.EG is here\r\n", "Caf\xE9 cr\xE8me\r\n.FO\r\n", "a;12,b\r\nplain\r\n"}) {
    const Temp file(text, "letter.txt");
    EXPECT_EQ(Sfview("--trace " + file.path()).out, Sfview("--trace --type 4005 " + file.path()).out) << text;
  }
}

// Volkswriter documents by their names or a ruler line.
TEST(Sfview, IdentifiesVolkswriterDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltvolkswriter/tests/fixtures/";
  for (const char* name : {"letter.vw", "rulers.vw3"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1020 " + dir + name).out) << name;
  }
  std::ifstream in(dir + "letter.vw", std::ios::binary);
  const std::string letter{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Temp renamed(letter, "letter.doc");
  EXPECT_EQ(Sfview("--trace " + renamed.path()).out, Sfview("--trace --type 1020 " + renamed.path()).out);
}

// OfficeWriter documents by their first ruler and the header's end; a
// file cut before the header's end is read when asked for.
TEST(Sfview, IdentifiesOfficeWriterDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltofficewriter/tests/fixtures/";
  for (const char* name : {"letter.ow", "rulers.ow", "cut.ow"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1051 " + dir + name).out) << name;
  }
}

// Legacy and WordStar for Windows containers by their header and
// directory, the later by the name .wsd.
TEST(Sfview, IdentifiesLegacyDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltwordstarwin/tests/fixtures/";
  for (const auto& [name, id] : {std::pair<const char*, int>{"sample.leg", 1062}, {"slots24.leg", 1062},
                                 {"later.wsd", 1064}}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type " + std::to_string(id) + " " + dir + name).out) << name;
  }
}

// JustWrite documents of every version by their record signature.
TEST(Sfview, IdentifiesJustWriteDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltjustwrite/tests/fixtures/";
  for (const char* name : {"sample.jw", "version0.jw", "version1.jw", "version7.jw"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1066 " + dir + name).out) << name;
  }
}

// TotalWord documents by the layout area in their last 64 KiB, also
// behind more text than the head and the framing window hold.
TEST(Sfview, IdentifiesTotalWordDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/flttotalword/tests/fixtures/";
  for (const char* name : {"letter.tw", "blocks.tw"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1024 " + dir + name).out) << name;
  }
  std::string text;
  while (text.size() < (size_t{5} << 18)) text += "A line of plain text.\r\n";
  const Temp tail(text + "..LYT +++LIFETREE\r\n..LYT 001;MR\\0B;\r\nLD6;\r\n", "long.doc");
  EXPECT_EQ(Sfview(tail.path()).out, Sfview("--type 1024 " + tail.path()).out);
  EXPECT_NE(Sfview(tail.path()).out, Sfview("--type 4005 " + tail.path()).out);
  const Temp early("..LYT +++LIFETREE\r\n" + text, "early.txt");
  EXPECT_EQ(Sfview(early.path()).out, Sfview("--type 4005 " + early.path()).out);
}

// MultiMate 4.0 documents by their allocation block, also named .doc.
TEST(Sfview, IdentifiesMultiMate4Documents) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltmultimate4/tests/fixtures/";
  for (const char* name : {"letter.mm4", "pages.mm4", "columns.mm4"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1039 " + dir + name).out) << name;
  }
  std::ifstream in(dir + "letter.mm4", std::ios::binary);
  const std::string letter{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Temp renamed(letter, "x.doc");
  EXPECT_EQ(Sfview("--trace " + renamed.path()).out, Sfview("--trace --type 1039 " + renamed.path()).out);
}

// DisplayWrite documents by their first index block; the revisable-form
// DCA sample (no block container) is not one.
TEST(Sfview, IdentifiesDisplayWriteDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltdisplaywrite/tests/fixtures/";
  for (const char* name : {"letter.dw", "formats.dw", "chains.dw"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find("SODEFINEFONT number=11 family=SO_FAMILY_ANY face=\"courier 10\""), std::string::npos) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1009 " + dir + name).out) << name;
  }
  const std::string sample = std::string(SF_CORPUS_DIR) + "/word-processor/testIBM_DCA.rft";
  if (fs::exists(sample)) {
    EXPECT_NE(Sfview("--trace " + sample).out, Sfview("--trace --type 1009 " + sample).out);
  }
}

// DCA revisable-form text by its first two structured fields.
TEST(Sfview, IdentifiesDcaRevisableFormText) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltdcarevisable/tests/fixtures/";
  std::vector<std::string> files = {dir + "letter.rft", dir + "formats.rft"};
  const std::string sample = std::string(SF_CORPUS_DIR) + "/word-processor/testIBM_DCA.rft";
  if (fs::exists(sample)) files.push_back(sample);
  for (const std::string& file : files) {
    const Result r = Sfview("--trace " + file);
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << file;
    EXPECT_EQ(r.out, Sfview("--trace --type 1008 " + file).out) << file;
  }
}

// DCA final-form text by its first control sequence or its name.
TEST(Sfview, IdentifiesDcaFinalFormText) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltdcafinal/tests/fixtures/";
  std::vector<std::string> files = {dir + "letter.fft"};
  const std::string sample = std::string(SF_CORPUS_DIR) + "/word-processor/testIBM_DCA.fft";
  if (fs::exists(sample)) files.push_back(sample);
  for (const std::string& file : files) {
    const Result r = Sfview("--trace " + file);
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << file;
    EXPECT_EQ(r.out, Sfview("--trace --type 1034 " + file).out) << file;
  }
  // Text that begins with no control sequence, by its name.
  const Temp named(std::string("\xC1\xC2\x06", 3), "note.fft");
  EXPECT_EQ(Sfview("--trace " + named.path()).out, Sfview("--trace --type 1034 " + named.path()).out);
}

// Navy DIF documents by their escapes.
TEST(Sfview, IdentifiesNavyDifDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltnavydoc/tests/fixtures/";
  for (const char* name : {"letter.dif", "long.dif"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1019 " + dir + name).out) << name;
  }
}

// Mass-11 documents by their margin digit and records.
TEST(Sfview, IdentifiesMass11Documents) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltmass11/tests/fixtures/";
  for (const char* name : {"letter.m11", "notes.m11", "long.m11"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1031 " + dir + name).out) << name;
  }
}

// DEC DX documents by their name or their block chain.
TEST(Sfview, IdentifiesDecDxDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltdecdocument/tests/fixtures/";
  for (const char* name : {"memo30.dx", "long30.dx", "letter31.dx", "long31.dx"}) {
    const char* id = name[std::string(name).size() - 4] == '0' ? "1021" : "1077";
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type ") + id + " " + dir + name).out) << name;
  }
}

// Samna documents by the first block their index lists.
TEST(Sfview, IdentifiesSamnaDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltsmnword/tests/fixtures/";
  for (const char* name : {"letter.sam", "chain.sam"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1011 " + dir + name).out) << name;
  }
}

// WORDMARC documents by their records.
TEST(Sfview, IdentifiesWordMarcDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltwordmarc/tests/fixtures/";
  for (const char* name : {"letter.wmc", "long.wmc"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1018 " + dir + name).out) << name;
  }
}

// Wang IWP documents by their block list and first chain.
TEST(Sfview, IdentifiesWangDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltwangoffice/tests/fixtures/";
  for (const char* name : {"letter.iwp", "runs.iwp"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1025 " + dir + name).out) << name;
  }
}

// Q&A Write documents by "WP" and their line counts.
TEST(Sfview, IdentifiesQandAWriteDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltqandawrite/tests/fixtures/";
  for (const char* name : {"letter.qa", "long.qa", "cut.qa"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1040 " + dir + name).out) << name;
  }
}

// MacWrite II documents, with and without a MacBinary header.
TEST(Sfview, IdentifiesMacWrite2Documents) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltmacwrite2/tests/fixtures/";
  for (const char* name : {"full.mw2", "macbinary.mw2", "small.mw2"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1032 " + dir + name).out) << name;
  }
}

// Professional Write and its relatives by their layout's signature, each
// under its own FileId.
TEST(Sfview, IdentifiesProfessionalWriteDocuments) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltprofwrite/tests/fixtures/";
  const std::pair<const char*, const char*> fixtures[] = {
      {"write-a.pw", "1012"},   {"write-b.pw", "1013"}, {"prowrite1.pw", "1014"}, {"prowrite2.pw", "1015"},
      {"assistant.pw", "1016"}, {"choice2.pw", "1017"}, {"choice3.pw", "1058"}};
  for (const auto& [name, id] : fixtures) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type ") + id + " " + dir + name).out) << name;
  }
}

// CEO Word by the places its header gives; no other document of the
// family, nor text, is taken for one.
TEST(Sfview, IdentifiesCeoWord) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltceoword/tests/fixtures/";
  for (const char* name : {"letter.cwd", "older.cwd", "table.cwd"}) {
    const std::string file = dir + name;
    const Result r = Sfview("--trace " + file);
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << file;
    EXPECT_EQ(r.out, Sfview("--trace --type 1081 " + file).out) << file;
  }
  std::vector<std::string> others;
  for (const auto& plugin : fs::directory_iterator(std::string(SF_SOURCE_DIR) + "/filters/wp-other")) {
    const fs::path fixtures = plugin.path() / "tests" / "fixtures";
    if (plugin.path().filename() == "fltceoword" || !fs::is_directory(fixtures)) continue;
    for (const auto& f : fs::directory_iterator(fixtures)) others.push_back(f.path().string());
  }
  const Temp text(std::string(700, 'x'), "note.txt");
  others.push_back(text.path());
  for (const std::string& file : others) {
    EXPECT_NE(Sfview("--trace " + file).out, Sfview("--trace --type 1081 " + file).out) << file;
  }
}

// MultiMate 3.6 documents by their first page, shown as 3.6 unless asked
// for as Advantage II; the 4.0 fixtures keep their own plug-in.
TEST(Sfview, IdentifiesMultiMate36Documents) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltmultimate/tests/fixtures/";
  for (const char* name : {"letter.mm", "pages.mm", "advantage.mm"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1006 " + dir + name).out) << name;
  }
  const std::string four = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltmultimate4/tests/fixtures/letter.mm4";
  EXPECT_EQ(Sfview("--trace " + four).out, Sfview("--trace --type 1039 " + four).out);
}

// MultiMate Note files by the default format line of their directory.
TEST(Sfview, IdentifiesMultiMateNoteFiles) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltmultinote/tests/fixtures/";
  for (const char* name : {"notes.mmn", "many.mmn", "lines.mmn"}) {
    const Result r = Sfview("--trace " + dir + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1041 " + dir + name).out) << name;
  }
}

// CEO Write by its first command line; text and WordStar dot commands
// are not taken for it.
TEST(Sfview, IdentifiesCeoWrite) {
  const std::string dir = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltceowrite/tests/fixtures/";
  for (const char* name : {"letter.cwr", "notes.cwr"}) {
    const std::string file = dir + name;
    const Result r = Sfview("--trace " + file);
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << file;
    EXPECT_EQ(r.out, Sfview("--trace --type 1092 " + file).out) << file;
  }
  std::vector<std::string> others;
  for (const auto& plugin : fs::directory_iterator(std::string(SF_SOURCE_DIR) + "/filters/wp-other")) {
    const fs::path fixtures = plugin.path() / "tests" / "fixtures";
    if (plugin.path().filename() == "fltceowrite" || !fs::is_directory(fixtures)) continue;
    for (const auto& f : fs::directory_iterator(fixtures)) others.push_back(f.path().string());
  }
  const Temp text("Plain text.\r\n.pa\r\nMore.\r\n", "note.txt");
  const Temp dots(".pa\r\n.he Header\r\nText\r\n", "dots.ws");
  others.push_back(text.path());
  others.push_back(dots.path());
  for (const std::string& file : others) {
    EXPECT_NE(Sfview("--trace " + file).out, Sfview("--trace --type 1092 " + file).out) << file;
  }
}

// Enable word-processor documents by their name, 4.x by its records.
TEST(Sfview, IdentifiesEnableDocuments) {
  const std::string three = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltenable3/tests/fixtures/";
  for (const char* name : {"letter.wpf", "rulers.wpf", "notes.wpf"}) {
    const Result r = Sfview("--trace " + three + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1046 " + three + name).out) << name;
  }
  const std::string four = std::string(SF_SOURCE_DIR) + "/filters/wp-other/fltenable4/tests/fixtures/";
  for (const char* name : {"letter4.wpf", "rulers4.wpf", "fonts4.wpf"}) {
    const Result r = Sfview("--trace " + four + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1074 " + four + name).out) << name;
  }
}

// WordPerfect 4 by the framing of its codes too: the corpus sample (a
// .doc) and the fixtures; a Word for DOS document keeps its plug-in.
TEST(Sfview, IdentifiesWordPerfect4) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/wp-wordperfect-lotus/fltwordperfect4/tests/fixtures/";
  std::vector<std::string> files = {fixtures + "text.wp4", fixtures + "notes.wp4"};
  const std::string sample = std::string(SF_CORPUS_DIR) + "/word-processor/testWordPerfect_42.doc";
  if (fs::exists(sample)) files.push_back(sample);
  for (const std::string& file : files) {
    const Result r = Sfview(file);
    EXPECT_EQ(r.status, 0) << file << r.err;
    EXPECT_FALSE(r.out.empty()) << file;
    EXPECT_EQ(r.out, Sfview("--type 1023 " + file).out) << file;
  }
  const std::string word = std::string(SF_SOURCE_DIR) + "/filters/wp-microsoft/fltworddos/tests/fixtures/styled-word5.doc";
  EXPECT_EQ(Sfview(word).out, Sfview("--plugin fltworddos " + word).out);
  EXPECT_NE(Sfview(word).out, Sfview("--type 1023 " + word).out);
}

TEST(Sfview, IdentifiesWordPerfect6) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/word-processor/";
  if (!fs::exists(corpus + "TOPOPREC.WPD")) GTEST_SKIP() << "no sample documents";
  for (const char* name : {"testWordPerfect_6_61.wpd", "WordPerfect6-7.wpd", "TOPOPREC.WPD"}) {
    const Result r = Sfview(corpus + name);
    EXPECT_EQ(r.status, 0) << name << r.err;
    EXPECT_FALSE(r.out.empty()) << name;
    EXPECT_EQ(r.out, Sfview("--type 1097 " + corpus + name).out) << name;
  }
}

}  // namespace

namespace {

// The WordPerfect 5 samples are read without --type as with their type.
TEST(Sfview, WordPerfect5DocumentsAreIdentified) {
  const fs::path corpus = fs::path(SF_CORPUS_DIR) / "word-processor";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const struct {
    const char* name;
    int fileId;
  } cases[] = {{"testWordPerfect_50.doc", 1005},
               {"testWordPerfect_51_52.doc", 1038},
               {"testWordPerfect_5_1.wp", 1038},
               {"WordPerfect5_2.wp", 1038}};
  for (const auto& c : cases) {
    const std::string path = (corpus / c.name).string();
    const Result plain = Sfview(path);
    const Result typed = Sfview("--type " + std::to_string(c.fileId) + " " + path);
    EXPECT_EQ(plain.status, 0) << c.name << "\n" << plain.err;
    EXPECT_EQ(plain.out, typed.out) << c.name;
    EXPECT_FALSE(plain.out.empty()) << c.name;
    const Result traced = Sfview("--trace " + path);
    EXPECT_EQ(traced.out, Sfview("--trace --type " + std::to_string(c.fileId) + " " + path).out) << c.name;
  }
}

}  // namespace

TEST(Sfview, WritesTheImageOfEachBitmapSection) {
  const Temp doc(
      "section\nSOSETSECTIONTYPE 4\nSODEFINEBITMAP {w:20 w:0x44 w:10 w:2 w:10 w:1 w:1 w:1 w:0 w:0}\n"
      "read\nSOEMITSCANLINES {x:F00F}\nSOBREAK 8 0\nSOEMITSCANLINES {x:0000}\nSOBREAK 3 0\n"
      "section\nSOSETSECTIONTYPE 4\nSODEFINEBITMAP {w:20 w:0x10 w:2 w:1 w:2 w:1 w:24 w:1 w:0 w:0}\n"
      "read\nSOEMITSCANLINES {x:FF0000102030}\nSOBREAK 2 0\n",
      "two.script");
  const std::string script = std::string("--plugin ") + SF_TEST_PLUGIN_DIR + "/fltscript.so ";
  const fs::path dir = fs::path(doc.path()).parent_path();
  const std::string png = (dir / "png").string();
  Result r = Sfview(script + "--image-out " + png + " " + doc.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("[bitmap 10 x 2, 1 bits per pixel, 2 bands]"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("image 001: 10 x 2, MONO at 1 bit -> " + png + "/001.png"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("image 002: 2 x 1, RGB at 24 bits -> " + png + "/002.png"), std::string::npos) << r.err;

  const std::string pnm = (dir / "pnm").string();
  r = Sfview(script + "--image-out " + pnm + " --image-format pnm " + doc.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(pnm + "/001.pbm")) << r.err;
  EXPECT_TRUE(fs::exists(pnm + "/002.ppm")) << r.err;
  std::ifstream ppm(pnm + "/002.ppm", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(ppm)), {});
  EXPECT_EQ(bytes, std::string("P6\n2 1\n255\n\xFF\x00\x00\x10\x20\x30", 17));

  // The same pictures, whatever their files.
  auto imgcmp = [](const std::string& args) { return sftest::RunCommand(std::string(SF_IMGCMP) + " " + args); };
  EXPECT_EQ(imgcmp(png + "/001.png " + pnm + "/001.pbm").status, 0);
  EXPECT_EQ(imgcmp(png + "/002.png " + pnm + "/002.ppm").status, 0);
  const Temp near(std::string("P6\n2 1\n255\n\xF8\x00\x00\x10\x20\x30", 17), "near.ppm");
  EXPECT_EQ(imgcmp(png + "/002.png " + near.path() + " 7").status, 0);
  const Result beyond = imgcmp(png + "/002.png " + near.path() + " 6");
  EXPECT_EQ(beyond.status, 1);
  EXPECT_NE(beyond.out.find("pixel 0,0"), std::string::npos) << beyond.out;
  EXPECT_EQ(imgcmp(png + "/001.png " + pnm + "/002.ppm").status, 1);
  EXPECT_EQ(imgcmp(png + "/001.png /nonexistent.png").status, 2);

  r = Sfview(script + "--image-format gif " + doc.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--image-format"), std::string::npos) << r.err;
}
namespace {

// A drawing of a frame and a red box whose left edge is at x.
std::string BoxDrawing(int x) {
  return "section\nSOSETSECTIONTYPE 6\nSODEFINEVECTOR {w:20 w:0 w:0 w:1000 w:500 w:1000 w:1000 w:1 d:0xFFFFFF}\n"
         "read\nSOSETDRAWATTR 257 10 {w:0 w:10 w:10 d:0}\nSOSETDRAWATTR 258 8 {w:1 d:0 w:0}\n"
         "SODRAWOBJECT 777 8 {w:5 w:5 w:995 w:495}\nSOSETDRAWATTR 258 8 {w:0 d:0x000000FF w:0}\n"
         "SODRAWOBJECT 777 8 {w:" +
         std::to_string(x) + " w:100 w:" + std::to_string(x + 200) + " w:400}\nSOBREAK 2 0\n";
}

}  // namespace

TEST(Sfview, WritesTheDrawingOfEachVectorSection) {
  const Temp doc(
      "section\nSOSETSECTIONTYPE 4\nSODEFINEBITMAP {w:20 w:0x44 w:8 w:1 w:8 w:1 w:1 w:1 w:0 w:0}\n"
      "read\nSOEMITSCANLINES {x:F0}\nSOBREAK 8 0\nSOBREAK 3 0\n" +
          BoxDrawing(100),
      "mixed.script");
  const std::string script = std::string("--plugin ") + SF_TEST_PLUGIN_DIR + "/fltscript.so ";
  const fs::path dir = fs::path(doc.path()).parent_path();
  const std::string out = (dir / "out").string();
  const Result r = Sfview(script + "--image-out " + out + " " + doc.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("image 001: 8 x 1, MONO at 1 bit -> " + out + "/001.png"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("drawing 002 -> " + out + "/002.svg"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(out + "/001.png"));
  ASSERT_TRUE(fs::exists(out + "/002.svg"));
  EXPECT_EQ(sftest::RunCommand("xmllint --noout " + out + "/002.svg").status, 0);
}

// imgcmp's drawing mode: one drawing rasterised at two sizes is the same
// picture; a box moved by a tenth of the width is not, and the diff image
// marks the cells it moved across.
TEST(Sfview, ImgcmpComparesDrawingsByCells) {
  const std::string script = std::string("--plugin ") + SF_TEST_PLUGIN_DIR + "/fltscript.so ";
  const Temp here(BoxDrawing(100), "here.script");
  const Temp moved(BoxDrawing(200), "moved.script");
  const fs::path dir = fs::path(here.path()).parent_path();
  const auto raster = [&](const Temp& doc, const std::string& name, int width) {
    const std::string out = (dir / name).string();
    const Result r = Sfview(script + "--image-out " + out + " " + doc.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string png = (dir / (name + ".png")).string();
    EXPECT_EQ(sftest::RunCommand("rsvg-convert -b white -w " + std::to_string(width) + " -o " + png + " " + out +
                                 "/001.svg")
                  .status,
              0);
    return png;
  };
  const std::string a = raster(here, "a", 1000), b = raster(here, "b", 1024), c = raster(moved, "c", 1024);
  auto imgcmp = [](const std::string& args) { return sftest::RunCommand(std::string(SF_IMGCMP) + " " + args); };

  const Result same = imgcmp("--trim --cell 8 --allow 2 " + a + " " + b);
  EXPECT_EQ(same.status, 0) << same.out;
  EXPECT_NE(same.out.find("cells differ"), std::string::npos) << same.out;

  const std::string diff = (dir / "diff.png").string();
  const Result apart = imgcmp("--trim --cell 8 --allow 2 --diff " + diff + " " + a + " " + c);
  EXPECT_EQ(apart.status, 1) << apart.out;
  std::string error;
  const auto marked = sf::host::ReadImage(diff, &error);
  ASSERT_TRUE(marked) << error;
  const auto red = [&](double fx, double fy) {
    const auto p = marked->At(static_cast<uint32_t>(fx * marked->width), static_cast<uint32_t>(fy * marked->height));
    return p.r == 255 && p.g == 0 && p.b == 0;
  };
  EXPECT_TRUE(red(0.15, 0.5));   // left of the moved box: only the first has it
  EXPECT_TRUE(red(0.35, 0.5));   // right of the first box: only the moved one has it
  EXPECT_FALSE(red(0.25, 0.5));  // inside both
  EXPECT_FALSE(red(0.8, 0.5));   // blank in both
  EXPECT_EQ(imgcmp("--cell 0 " + a + " " + b).status, 2);
}

namespace {

// Every ZIP archive of the corpus goes to the archive plug-in without
// --type: the listable ones read as with their type, the ones it refuses
// are read as nothing else.
TEST(Sfview, ZipArchivesAreIdentified) {
  const fs::path corpus = fs::path(SF_CORPUS_DIR) / "archive";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const std::set<std::string> refused = {"CDinFN.zip",     "EOCD(CHD(LFH)).zip", "FRinDECMT.zip",
                                         "wrongCDSize.zip", "wrongEoCDoffset.zip", "PrePostHeaders.zip",
                                         "Zip.uncompressed.zip"};
  size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".zip") continue;
    ++seen;
    const std::string name = entry.path().filename().string();
    std::string path = "'";  // built in steps: gcc 12 at -O3 warns of the one expression
    path += entry.path().string();
    path += "'";
    const Result plain = Sfview(path);
    if (refused.count(name) != 0) {
      EXPECT_NE(plain.status, 0) << name;
      EXPECT_NE(plain.err.find("no plug-in reads this format"), std::string::npos) << name << plain.err;
      EXPECT_TRUE(plain.out.empty()) << name;
      continue;
    }
    EXPECT_EQ(plain.status, 0) << name << plain.err;
    EXPECT_EQ(plain.out.rfind("== Archive Section ==\n", 0), 0u) << name;
    EXPECT_EQ(plain.out, Sfview("--type 1802 " + path).out) << name;
  }
  EXPECT_EQ(seen, 26u);
}

// Every program file of the corpus gets the executable report without
// --type, as with it.
TEST(Sfview, ExecutablesAreIdentified) {
  const fs::path corpus = fs::path(SF_CORPUS_DIR) / "executable";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    ++seen;
    std::string path = "'";  // built in steps, as above
    path += entry.path().string();
    path += "'";
    const Result plain = Sfview(path);
    EXPECT_EQ(plain.status, 0) << path << plain.err;
    EXPECT_NE(plain.out.find("Header Information"), std::string::npos) << path;
    EXPECT_EQ(plain.out, Sfview("--type 1800 " + path).out) << path;
  }
  EXPECT_EQ(seen, 17u);
}

}  // namespace

namespace {

// dBASE tables are read without --type (by the name or the header's first
// bytes); a text file is not taken for one.
TEST(Sfview, IdentifiesDbaseTables) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/database/";
  if (!fs::exists(corpus + "write.dbf")) GTEST_SKIP() << "no sample documents";
  const Result plain = Sfview(corpus + "write.dbf");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(plain.out.starts_with("N1\tN2\tN3\tN4\n")) << plain.out;
  EXPECT_EQ(plain.out, Sfview("--type 1201 " + corpus + "write.dbf").out);
  const Temp text("N1 N2 N3\r\nplain words\r\n", "doc.dat");
  const Result r = Sfview("--trace " + text.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("SO_SECTION_DATABASE"), std::string::npos) << r.out;
}

// Paradox tables are read without --type (by the name or the header), their
// dates shown as dates.
TEST(Sfview, IdentifiesParadoxTables) {
  const std::string states = std::string(SF_CORPUS_DIR) + "/database/STATES.DB";
  if (!fs::exists(states)) GTEST_SKIP() << "no sample documents";
  const Result plain = Sfview(states);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, Sfview("--type 1206 " + states).out);
  EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 1 + 53) << plain.out;
  const Result keys = Sfview("--keys " + states);
  EXPECT_EQ(keys.status, 0) << keys.err;
  EXPECT_NE(keys.out.find("\t227\n"), std::string::npos) << "the first record's key is 221 + 6: " << keys.out;
  const std::string date4 = std::string(SF_CORPUS_DIR) + "/database/date4.db";
  const Result dates = Sfview(date4);
  EXPECT_EQ(dates.status, 0) << dates.err;
  EXPECT_EQ(dates.out, "DATE\n2018-01-01\n2018-02-01\n2018-01-02\n");
}

// Access databases are read without --type (by the name or the header);
// those of later versions in the corpus are refused by the plug-in, and no
// other plug-in takes them.
TEST(Sfview, IdentifiesAccessDatabases) {
  const std::string sample = std::string(SF_SOURCE_DIR) + "/filters/database/fltaccess/tests/fixtures/sample.mdb";
  const Result plain = Sfview(sample);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, Sfview("--type 1218 " + sample).out);
  EXPECT_TRUE(plain.out.starts_with("== Customers ==\nName\tAge\t")) << plain.out;
  EXPECT_NE(plain.out.find("\n== Orders ==\nId\tItem\tWhen\tPaid\n1\tTea\t1996-01-01 12:00:00\tTRUE\n"),
            std::string::npos)
      << plain.out;
  const std::string later = std::string(SF_CORPUS_DIR) + "/database/acc97.mdb";
  if (!fs::exists(later)) GTEST_SKIP() << "no sample documents";
  const Result refused = Sfview(later);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Microsoft Access"), std::string::npos) << refused.err;
  const Result typed = Sfview("--type 1218 " + later);
  EXPECT_EQ(typed.status, 1);
  EXPECT_NE(typed.err.find("fltaccess refuses the document (code -3)"), std::string::npos) << typed.err;
}

// Q&A databases are read by their name (they have no signature); First
// Choice databases by the signature at offset 8.
TEST(Sfview, IdentifiesQandaAndFirstChoiceDatabases) {
  const std::string qanda = std::string(SF_SOURCE_DIR) + "/filters/database/fltqandadb/tests/fixtures/people4.dtf";
  const Result q = Sfview(qanda);
  EXPECT_EQ(q.status, 0) << q.err;
  EXPECT_EQ(q.out, Sfview("--type 1208 " + qanda).out);
  EXPECT_NE(q.out.find("Ann Lee\t3/7/61\t9:15 am\t$52,000.00\t1,234.50"), std::string::npos) << q.out;
  const std::string fc = std::string(SF_SOURCE_DIR) + "/filters/database/fltfirstchoicedb/tests/fixtures/contacts3.fol";
  const Result f = Sfview(fc);
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out, Sfview("--type 1214 " + fc).out);
  EXPECT_NE(f.out.find("Lee\tNew York\tfirst line\n"), std::string::npos) << f.out;
  const Result check = Sfview("--check " + fc);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("fltfirstchoicedb"), std::string::npos) << check.out;
}

// An R:BASE data file is known by its name (a '2' before ".RBF"); its
// schema file beside it is no document of its own.
TEST(Sfview, IdentifiesRbaseDatabases) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/database/fltrbase/tests/fixtures/";
  const Result plain = Sfview(fixtures + "X2.RBF");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, Sfview("--type 1210 " + fixtures + "X2.RBF").out);
  EXPECT_NE(plain.out.find("== PEOPLE   ==\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("1\t1.75\tAnn\t2000-01-01\t06:30:00\t1245.5\t0.125\tLikes the night shift.\n"),
            std::string::npos)
      << plain.out;
  EXPECT_NE(plain.out.find("== PARTS    ==\n"), std::string::npos) << plain.out;
  EXPECT_NE(Sfview(fixtures + "X1.RBF").status, 0);
}

// A DataEase form has no signature and no certain extension: it is found in
// the pass over every type, its open taking it with its data file beside.
TEST(Sfview, IdentifiesDataEaseForms) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/database/fltdataease/tests/fixtures/";
  const Result plain = Sfview(fixtures + "SAMPLE.DBA");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, Sfview("--type 1205 " + fixtures + "SAMPLE.DBA").out);
  EXPECT_NE(plain.out.find("Ann Smith\t(555)-123-4567\t123-45-6789\tAB-1234\tABCD\t42\t100000\t19.75\t0.5\t"
                           "01/25/94\t23:59:59\tgreen\n"),
            std::string::npos)
      << plain.out;
  EXPECT_NE(Sfview(fixtures + "SAMPLE.DBM").status, 0);
}

// A Works for the Macintosh database has no mark of its own: it is read
// with --type 1215, its numbers shown as numbers.
TEST(Sfview, ReadsWorksDatabasesByType) {
  const std::string sample = std::string(SF_SOURCE_DIR) + "/filters/database/fltmacworksdb/tests/fixtures/sample.wdb";
  const Result r = Sfview("--type 1215 " + sample);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Name\tCount\tPrice\tShare\tSize\tMass\tBorn\tWed\tAt\tNote\nAda\t100\t1234.5\t0.25\t-3\t"))
      << r.out;
  EXPECT_EQ(Sfview(sample).status, 1) << "read without --type";
}

// A Reflex database is known by its name (.rxd), its opening accepting any
// file but not a text file, which stays text.
TEST(Sfview, ReadsReflexDatabasesByName) {
  const std::string sample = std::string(SF_SOURCE_DIR) + "/filters/database/fltreflex/tests/fixtures/sample.rxd";
  const Result r = Sfview(sample);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Name\tAmount\tRatio\tBorn\tDue\tCount\tRemark\tNothing\tOther\n"
                                "Ada\t1234.5\t6.02e+23\t1900-01-01\t1998-07-25\t42\tfirst\t"))
      << r.out;
  const fs::path text = fs::path(::testing::TempDir()) / "plain.rxd";
  std::ofstream(text) << "Just a line of text.\n";
  const Result t = Sfview(text.string());
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, "Just a line of text.\n");
}

// A CEO Decision Base file is known by its header.
TEST(Sfview, IdentifiesCeoDecisionBases) {
  const std::string sample =
      std::string(SF_SOURCE_DIR) + "/filters/database/fltceodecision/tests/fixtures/sample.dcb";
  const Result r = Sfview(sample);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Name\tCity\tAmount\tPrice\tRatio\tCode\tMisc\tNote\tSmall\n"
                                "Ada\tParis\t123,456.50\t$5\t123.45\tAB12\t"))
      << r.out;
}

// A Framework III file is known by its name (.fw3); its text frames are
// sections of their own. A text file named .fw3 stays text.
TEST(Sfview, ReadsFrameworkFilesByName) {
  const std::string nested = std::string(SF_SOURCE_DIR) + "/filters/database/fltframework/tests/fixtures/nested.fw3";
  const Result r = Sfview(nested);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("First child."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("After the container."), std::string::npos) << r.out;
  // Text, sheet and database sections of one file in one rendering.
  const Result mixed = Sfview(std::string(SF_SOURCE_DIR) + "/filters/database/fltframework/tests/fixtures/mixed.fw3");
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  for (const char* part : {"== Letter ==\nText with bold", "== Sums ==\nA\tB\tC\nLeft\tCentre\tRight\n",
                           "== People ==\nName\tCity\nAnn\tOslo\n", "After the tables."}) {
    EXPECT_NE(mixed.out.find(part), std::string::npos) << part << "\n" << mixed.out;
  }
  const fs::path text = fs::path(::testing::TempDir()) / "plain.fw3";
  std::ofstream(text) << "Just a line of text.\n";
  const Result t = Sfview(text.string());
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, "Just a line of text.\n");
}

// --keys ends each record with its key; --record S:KEY shows the record a
// direct read of that key gives, and every field empty for a key that
// names none.
TEST(Sfview, RecordKeysAndDirectRecords) {
  const std::string people = std::string(SF_CORPUS_DIR) + "/database/people.dbf";
  if (!fs::exists(people)) GTEST_SKIP() << "no sample documents";
  const Result keys = Sfview("--keys " + people);
  EXPECT_EQ(keys.status, 0) << keys.err;
  EXPECT_EQ(keys.out, "NAME\tBIRTHDATE\nAlice\t03/01/87\t98\nBob\t11/12/80\t123\n");
  const struct {
    const char* args;
    int status;
    const char* out;
  } cases[] = {
      {"--record 1:123", 0, "NAME\tBIRTHDATE\nBob\t11/12/80\n"},
      {"--record 1:98 --keys", 0, "NAME\tBIRTHDATE\nAlice\t03/01/87\t98\n"},
      {"--record 1:99", 0, "NAME\tBIRTHDATE\n\t\n"},
      {"--record 2:98", 1, ""},
      {"--record 0:98", 2, ""},
      {"--record 1", 2, ""},
      {"--record 1:x", 2, ""},
  };
  for (const auto& c : cases) {
    const Result r = Sfview(std::string(c.args) + " " + people);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

}  // namespace

// Bitmaps, icons and cursors are found by their first bytes; a text file
// named like a bitmap is not taken for one.
TEST(Sfview, IdentifiesBitmapsIconsAndCursors) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/raster/";
  if (!fs::exists(corpus + "pal8.bmp")) GTEST_SKIP() << "no sample documents";
  const struct {
    const char* file;
    const char* type;
  } cases[] = {{"pal8.bmp", "1500"}, {"hopper.ico", "1515"}, {"hand.cur", "1516"}};
  for (const auto& c : cases) {
    const Result r = Sfview("--trace " + corpus + c.file);
    EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
    EXPECT_NE(r.out.find("SO_SECTION_BITMAP"), std::string::npos) << c.file;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type ") + c.type + " " + corpus + c.file).out) << c.file;
  }
  const Temp text("plain words, no picture\r\n", "picture.bmp");
  const Result r = Sfview("--trace " + text.path());
  EXPECT_EQ(r.out.find("SO_SECTION_BITMAP"), std::string::npos) << r.out;
}

// TARGA, MacPaint, GEM IMG pictures and raw fax pages are found by their
// names (and MacPaint also by its MacBinary file type); a text file of such
// a name is taken for none of them.
TEST(Sfview, IdentifiesTargaMacPaintAndGemPictures) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/raster/";
  if (!fs::exists(corpus + "UTC32.TGA")) GTEST_SKIP() << "no sample documents";
  const struct {
    std::string file;
    const char* type;
  } cases[] = {{corpus + "UTC32.TGA", "1512"},
               {corpus + "porsches.mac", "1518"},
               {std::string(SF_SOURCE_DIR) + "/filters/raster/fltgembitmap/tests/fixtures/planes4.img", "1513"},
               {std::string(SF_SOURCE_DIR) + "/filters/raster/fltccittg3/tests/fixtures/letter-1728.g3", "1505"}};
  for (const auto& c : cases) {
    const Result r = Sfview("--trace " + c.file);
    EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
    EXPECT_NE(r.out.find("SO_SECTION_BITMAP"), std::string::npos) << c.file;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type ") + c.type + " " + c.file).out) << c.file;
  }
  for (const char* name : {"picture.tga", "picture.mac", "picture.img", "picture.g3"}) {
    const Temp text("plain words, no picture\r\n", name);
    const Result r = Sfview("--trace " + text.path());
    EXPECT_EQ(r.out.find("SO_SECTION_BITMAP"), std::string::npos) << name << ": " << r.out;
  }
}

// A JPEG picture is found by its first bytes.
TEST(Sfview, IdentifiesJpegPictures) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/raster/";
  if (!fs::exists(corpus + "hopper.jpg")) GTEST_SKIP() << "no sample documents";
  const Result r = Sfview("--trace " + corpus + "hopper.jpg");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("SO_SECTION_BITMAP"), std::string::npos);
  EXPECT_EQ(r.out, Sfview("--trace --type 1535 " + corpus + "hopper.jpg").out);
}

// Macintosh pictures are found by their version behind the file header,
// PICT 2 and PICT 1 alike; a text file of such a name is taken for none.
TEST(Sfview, IdentifiesMacintoshPictures) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/raster/";
  if (!fs::exists(corpus + "demo.pict")) GTEST_SKIP() << "no sample documents";
  const struct {
    std::string file;
    const char* type;
  } cases[] = {{corpus + "demo.pict", "1506"},
               {corpus + "RED.PCT", "1506"},
               {std::string(SF_SOURCE_DIR) + "/filters/raster/fltquickdraw/tests/fixtures/pict1-576x720.pict", "1510"}};
  for (const auto& c : cases) {
    const Result r = Sfview("--trace " + c.file);
    EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
    EXPECT_NE(r.out.find("SO_SECTION_BITMAP"), std::string::npos) << c.file;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type ") + c.type + " " + c.file).out) << c.file;
  }
  for (const char* name : {"picture.pict", "picture.PCT"}) {
    const Temp text("plain words, no picture\r\n", name);
    const Result r = Sfview("--trace " + text.path());
    EXPECT_EQ(r.out.find("SO_SECTION_BITMAP"), std::string::npos) << name << ": " << r.out;
  }
}

// TIFF pictures are found by their first bytes; a text file that begins
// with "MM" is text, also under a TIFF name.
TEST(Sfview, IdentifiesTiffPictures) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/raster/";
  if (!fs::exists(corpus + "hopper.tif")) GTEST_SKIP() << "no sample documents";
  for (const char* file : {"hopper.tif", "g4-multi.tiff"}) {
    const Result r = Sfview(std::string("--trace ") + corpus + file);
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    EXPECT_NE(r.out.find("SO_SECTION_BITMAP"), std::string::npos) << file;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type 1501 ") + corpus + file).out) << file;
  }
  for (const char* name : {"words.txt", "picture.tif"}) {
    const Temp text("MM plain words, no picture\r\n", name);
    const Result r = Sfview("--trace " + text.path());
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out.find("SO_SECTION_BITMAP"), std::string::npos) << name << ": " << r.out;
    EXPECT_NE(r.out.find("SO_SECTION_TEXT"), std::string::npos) << name << ": " << r.out;
  }
}

// PCX, DCX and GIF pictures are found by their first bytes; a text file of
// such a name is taken for none of them.
TEST(Sfview, IdentifiesPcxDcxAndGifPictures) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/raster/";
  if (!fs::exists(corpus + "rose.pcx")) GTEST_SKIP() << "no sample documents";
  const struct {
    const char* file;
    const char* type;
  } cases[] = {{"rose.pcx", "1502"}, {"CGA_BW.PCX", "1502"}, {"hopper.dcx", "1539"}, {"hopper.gif", "1503"}};
  for (const auto& c : cases) {
    const Result r = Sfview(std::string("--trace ") + corpus + c.file);
    EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
    EXPECT_NE(r.out.find("SO_SECTION_BITMAP"), std::string::npos) << c.file;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type ") + c.type + " " + corpus + c.file).out) << c.file;
  }
  for (const char* name : {"picture.pcx", "picture.DCX", "picture.gif"}) {
    const Temp text("plain words, no picture\r\n", name);
    const Result r = Sfview("--trace " + text.path());
    EXPECT_EQ(r.out.find("SO_SECTION_BITMAP"), std::string::npos) << name << ": " << r.out;
  }
}

namespace {

// --extract DIR ARCHIVE [MEMBER...]: members by number or name, a message
// for each, exit 1 when one was not written.
TEST(Sfview, ExtractsArchiveMembers) {
  const fs::path corpus = fs::path(SF_CORPUS_DIR) / "archive";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  char pattern[] = "/tmp/sfview-extract-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const Result all = Sfview("--extract " + (dir / "all").string() + " " + (corpus / "standard.zip").string());
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "all" / "hello.txt"));
  EXPECT_NE(all.err.find("hello.txt: done"), std::string::npos) << all.err;
  // Percentages with --progress; the existing file is kept (exit 1).
  const Result again =
      Sfview("--extract " + (dir / "all").string() + " --progress " + (corpus / "standard.zip").string());
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists; kept as it is"), std::string::npos) << again.err;
  const Result progress =
      Sfview("--extract " + (dir / "p").string() + " --progress " + (corpus / "standard.zip").string());
  EXPECT_EQ(progress.status, 0) << progress.err;
  EXPECT_NE(progress.err.find("member 0 hello.txt: 100%"), std::string::npos) << progress.err;
  // --max-bytes 0 skips every member that has bytes.
  const Result bounded =
      Sfview("--extract " + (dir / "b").string() + " --max-bytes 0 " + (corpus / "standard.zip").string());
  EXPECT_EQ(bounded.status, 1);
  EXPECT_NE(bounded.err.find("skipped"), std::string::npos) << bounded.err;
  // The encrypted members are refused, nothing is left of them, exit 1.
  const Result refused =
      Sfview("--extract " + (dir / "enc").string() + " " + (corpus / "Zip.none.encrypted.zip").string() + " 0");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("refused: encrypted"), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::is_empty(dir / "enc"));
  // Not an archive.
  const Result text = Sfview("--extract " + (dir / "txt").string() + " " + Sample());
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.err.find("not an archive"), std::string::npos) << text.err;
  EXPECT_EQ(Sfview("--extract").status, 2);
  fs::remove_all(dir);
}

}  // namespace

// Windows metafiles are found by the placeable key, a plain metafile header
// or their name; a text file of such a name is taken for no metafile.
TEST(Sfview, IdentifiesWindowsMetafiles) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/vector/";
  if (!fs::exists(corpus + "p0000001.wmf")) GTEST_SKIP() << "no sample documents";
  for (const char* name : {"2doorvan.wmf", "60677.wmf", "64716_image2.wmf", "ant.wmf", "drawing.wmf", "fjftest.wmf",
                           "formula3.wmf", "p0000001.wmf", "sample2.wmf", "santa.wmf"}) {
    const Result r = Sfview("--trace " + corpus + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find("SO_SECTION_VECTOR"), std::string::npos) << name;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type 1508 ") + corpus + name).out) << name;
  }
  const Temp text("plain words, no picture\r\n", "picture.wmf");
  const Result r = Sfview("--trace " + text.path());
  EXPECT_EQ(r.out.find("SO_SECTION_VECTOR"), std::string::npos) << r.out;
}

// Ami Professional drawings are found by "SM" at 0 and their name, Lotus
// PIC graphs by the bytes they begin with; a text file beginning "SM" is
// neither, whatever its name, and a .pic name alone is not enough.
TEST(Sfview, IdentifiesAmiDrawAndLotusPic) {
  const std::string src = SF_SOURCE_DIR;
  const std::string ami = src + "/filters/vector/fltamidraw/tests/fixtures/shapes.sdw";
  const std::string pic = src + "/filters/vector/fltlotusgraph/tests/fixtures/bars.pic";
  for (const auto& [path, type] : {std::pair{ami, "1511"}, std::pair{pic, "1509"}}) {
    const Result r = Sfview("--trace " + path);
    EXPECT_EQ(r.status, 0) << path << ": " << r.err;
    EXPECT_NE(r.out.find("SO_SECTION_VECTOR"), std::string::npos) << path;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type ") + type + " " + path).out) << path;
  }
  for (const char* name : {"notes.txt", "notes.sdw", "notes"}) {
    const Temp text("SMALL print, no drawing\r\n", name);
    const Result r = Sfview("--trace " + text.path());
    EXPECT_EQ(r.out.find("SO_SECTION_VECTOR"), std::string::npos) << name << ": " << r.out;
  }
  const Temp other("\x12\x34\x56\x78 not a graph", "chart.pic");
  EXPECT_EQ(Sfview("--trace " + other.path()).out.find("SO_SECTION_VECTOR"), std::string::npos);
}

// WordPerfect Graphics 1 pictures likewise, by their own plug-in.
TEST(Sfview, IdentifiesWordPerfectGraphics1) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/vector/fltperfectdraw1/tests/fixtures/";
  for (const char* name : {"mapped.wpg", "bitmap1.wpg"}) {
    const Result r = Sfview("--trace " + fixtures + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find("SOSETSECTIONTYPE"), std::string::npos) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1507 " + fixtures + name).out) << name;
  }
}

// Freelance presentations are found by their header alone, whatever
// their name; one whose "CHAG" is wrong is refused.
TEST(Sfview, IdentifiesFreelance) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/vector/fltfreelance/tests/fixtures/";
  for (const char* name : {"shapes.prz", "masters.prz"}) {
    const Result r = Sfview("--trace " + fixtures + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find("SO_SECTION_VECTOR"), std::string::npos) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1526 " + fixtures + name).out) << name;
  }
  const Temp wrong(std::string("\0\x01\x1A\0DEBR\0\0\x04\0\x01\0\0\0\x08\0\0\0\x0A\0\0\0\x0A\0CHAT", 30), "a.prz");
  EXPECT_EQ(Sfview("--trace " + wrong.path()).out.find("SO_SECTION_VECTOR"), std::string::npos);
}

// Micrografx drawings are found by 01 FF at 0 together with a .drw name; the
// same drawing under another name is not taken for one.
TEST(Sfview, IdentifiesMicrografxDrawings) {
  const std::string path = std::string(SF_SOURCE_DIR) + "/filters/vector/fltmicrografx/tests/fixtures/shapes.drw";
  const Result r = Sfview("--trace " + path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("SO_SECTION_VECTOR"), std::string::npos);
  EXPECT_EQ(r.out, Sfview("--trace --type 1517 " + path).out);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* name : {"shapes.dat", "shapes"}) {
    const Temp other(bytes, name);
    EXPECT_EQ(Sfview("--trace " + other.path()).out.find("SO_SECTION_VECTOR"), std::string::npos) << name;
  }
}

// The three kinds of chart files are found by their identifiers; a
// presentation reads the chart files beside it.
TEST(Sfview, IdentifiesChartsAndPresentations) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/vector/fltharvard/tests/fixtures/";
  for (const auto& [name, id] : {std::pair{"shapes.ch3", "1523"}, {"text.ch2", "1524"}, {"show.prs", "1525"}}) {
    const Result r = Sfview("--trace " + fixtures + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find("SO_SECTION_VECTOR"), std::string::npos) << name;
    EXPECT_EQ(r.out, Sfview(std::string("--trace --type ") + id + " " + fixtures + name).out) << name;
  }
}

// WordPerfect Graphics 2 pictures are found by their header or their name
// (with the major version at 10); no WordPerfect document of the samples is
// taken for one.
TEST(Sfview, IdentifiesWordPerfectGraphics2) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/vector/fltperfectdraw2/tests/fixtures/";
  for (const char* name : {"shapes.wpg", "bitmap8.wpg"}) {
    const Result r = Sfview("--trace " + fixtures + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find("SOSETSECTIONTYPE"), std::string::npos) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1527 " + fixtures + name).out) << name;
  }
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/word-processor/";
  if (!fs::exists(corpus)) return;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".wpd" && ext != ".wp" && ext != ".wp5" && ext != ".wp6") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> head(4096);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    const sf::host::Suggestions s = sf::host::Suggest(entry.path().filename().string(), head);
    for (const auto* ids : {&s.bySignature, &s.byName}) {
      EXPECT_EQ(std::count(ids->begin(), ids->end(), uint16_t{1527}), 0) << entry.path();
    }
  }
}

// Presentation stores are found by their magic, and inside compound files
// by the stream "PP40"; the Macintosh stores of the corpus (the other byte
// order) are refused with the first bytes' suggestion.
TEST(Sfview, IdentifiesPresentations) {
  const std::string fixtures = std::string(SF_SOURCE_DIR) + "/filters/vector/fltpowerpoint/tests/fixtures/";
  for (const char* name : {"slides.ppt", "compound.ppt"}) {
    const Result r = Sfview("--trace " + fixtures + name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find("SO_SECTION_VECTOR"), std::string::npos) << name;
    EXPECT_EQ(r.out, Sfview("--trace --type 1538 " + fixtures + name).out) << name;
  }
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/vector/";
  if (!fs::exists(corpus + "ecdl paris.ppt")) return;
  for (const char* name : {"ecdl paris.ppt", "unc- oxford.ppt"}) {
    const Result r = Sfview("\"" + corpus + name + "\"");
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("no plug-in reads this format"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("PowerPoint"), std::string::npos) << r.err;
  }
}

// Plotter files are found by their names, or by "IN;" or a printer job's
// HP-GL/2 switch at 0 where the name suggests nothing else: a text file
// beginning "IN;" stays text.
TEST(Sfview, IdentifiesPlotterFiles) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/vector/";
  if (fs::exists(corpus + "GL-C-F.plt")) {
    for (const char* name : {"GL-C-F.plt", "test2h.hpgl", "test2a-Layout1.PLT"}) {
      const Result r = Sfview("--trace " + corpus + name);
      EXPECT_EQ(r.status, 0) << name << ": " << r.err;
      EXPECT_NE(r.out.find("SO_SECTION_VECTOR"), std::string::npos) << name;
      EXPECT_EQ(r.out, Sfview(std::string("--trace --type 1522 ") + corpus + name).out) << name;
    }
  }
  const Temp unnamed("IN;SP1;PU0,0;PD100,100;", "drawing");
  EXPECT_NE(Sfview("--trace " + unnamed.path()).out.find("SO_SECTION_VECTOR"), std::string::npos);
  const Temp text("IN; the first word of these notes\r\n", "notes.txt");
  const Result r = Sfview("--trace " + text.path());
  EXPECT_EQ(r.out.find("SO_SECTION_VECTOR"), std::string::npos) << r.out;
}

// Binary metafiles are found by BEGIN METAFILE's header word at 0 or by
// their name, in any case.
TEST(Sfview, IdentifiesBinaryMetafiles) {
  const std::string corpus = std::string(SF_CORPUS_DIR) + "/vector/";
  if (fs::exists(corpus + "ANTENNA.CGM")) {
    for (const char* name : {"ANTENNA.CGM", "3-5DISKS.CGM", "BACGND07.CGM",
                             "ICN-S1000DBIKE-AAA-DA00000-0-U8025-00505-A-04-1.CGM"}) {
      const Result r = Sfview("--trace " + corpus + name);
      EXPECT_EQ(r.status, 0) << name << ": " << r.err;
      EXPECT_NE(r.out.find("SO_SECTION_VECTOR"), std::string::npos) << name;
      EXPECT_EQ(r.out, Sfview(std::string("--trace --type 1528 ") + corpus + name).out) << name;
    }
  }
  const std::string pictures = std::string(SF_SOURCE_DIR) + "/filters/vector/fltiso8632/tests/fixtures/pictures.cgm";
  std::ifstream in(pictures, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Temp unnamed(bytes, "drawing");
  EXPECT_NE(Sfview("--trace " + unnamed.path()).out.find("SO_SECTION_VECTOR"), std::string::npos);
}
