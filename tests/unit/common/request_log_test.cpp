/*
 * Checks the request log writers. WriteRequestLog and WriteFtpLog each append one CRLF-ended line
 * to a file in the "logs" folder under the program folder, and the file is named by day and month.
 * Each test points the program folder at a fresh temporary folder and fixes the log clock with
 * SetLogClock, so file names and time fields are known in advance. The expected lines fix the
 * field order: address, referrer, user, time, date, the quoted method and path, then the status.
 */
#include "common/files/request_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/files/app_path.h"
#include "common/records/record_file.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// Builds a time_t from local calendar fields. A tm_isdst of -1 lets mktime choose daylight saving,
// so the fixed clock prints back the same hour.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

class RequestLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named by process id so that parallel test processes do not share it. It is
    // removed first in case an earlier run left it behind.
    dir_ = fs::temp_directory_path() / ("qh-log-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetProgramFolder(dir_.string());
    // Every test starts at 2 March 2024, 14:03:09, so its lines go to 0203.log.
    SetClock(2024, 3, 2, 14, 3, 9);
  }
  void TearDown() override {
    // Clears the fixed clock before the folder is removed.
    SetLogClock(nullptr);
    fs::remove_all(dir_);
  }
  void SetClock(int year, int month, int day, int hour, int minute, int second) {
    std::time_t fixed = LocalTime(year, month, day, hour, minute, second);
    SetLogClock([fixed] { return fixed; });
  }
  std::string Log(const std::string& name) const {
    std::string bytes;
    ReadWholeFile((dir_ / "logs" / name).string(), bytes);
    return bytes;
  }
  fs::path dir_;
};

// An empty referrer and an empty user stay as empty fields, which leaves three spaces in a row.
// The method is written in upper case, and the leading spaces of the referrer are dropped.
TEST_F(RequestLog, HttpLineKeepsEmptyFieldsAndQuotesTheRequest) {
  WriteRequestLog({"10.0.0.5", "", "", "GET", "/photos/missing.jpg"}, "404");
  WriteRequestLog({"192.168.1.2", "  http://home/index.html", "ann", "get", "/a b/c.htm"}, "200");
  EXPECT_EQ(Log("0203.log"),
            "10.0.0.5   14:03:09 02/03/2024 \"GET /photos/missing.jpg\" 404\r\n"
            "192.168.1.2 http://home/index.html ann 14:03:09 02/03/2024 \"GET /a b/c.htm\" 200\r\n");
}

TEST_F(RequestLog, FtpLineHasADashAsSecondField) {
  WriteFtpLog("10.0.0.7", "anna", "RETR", "/music/song.mp3", "200");
  EXPECT_EQ(Log("0203.log"), "10.0.0.7 - anna 14:03:09 02/03/2024 \"RETR /music/song.mp3\" 200\r\n");
}

// The file name is day then month with no year, so 25 December in two different years shares
// 2512.log and the second line is appended. The date inside each line keeps the year.
TEST_F(RequestLog, FileIsNamedByLocalDayAndMonthOnly) {
  SetClock(2024, 12, 25, 23, 59, 59);
  WriteRequestLog({"1.1.1.1", "", "", "GET", "/x"}, "200");
  SetClock(2024, 12, 26, 0, 0, 0);
  WriteRequestLog({"1.1.1.1", "", "", "GET", "/y"}, "200");
  SetClock(2025, 12, 25, 8, 0, 0);
  WriteRequestLog({"1.1.1.1", "", "", "GET", "/z"}, "200");
  EXPECT_EQ(Log("2512.log"),
            "1.1.1.1   23:59:59 25/12/2024 \"GET /x\" 200\r\n"
            "1.1.1.1   08:00:00 25/12/2025 \"GET /z\" 200\r\n");
  EXPECT_EQ(Log("2612.log"), "1.1.1.1   00:00:00 26/12/2024 \"GET /y\" 200\r\n");
}

// The logs folder is created again when it is missing; the earlier line was deleted along with the
// folder.
TEST_F(RequestLog, RecreatesTheFolderWhenDeleted) {
  WriteRequestLog({"1.1.1.1", "", "", "GET", "/a"}, "200");
  fs::remove_all(dir_ / "logs");
  WriteRequestLog({"1.1.1.1", "", "", "GET", "/b"}, "200");
  EXPECT_EQ(Log("0203.log"), "1.1.1.1   14:03:09 02/03/2024 \"GET /b\" 200\r\n");
}

// CR and LF in text from the visitor are written as %0D and %0A, so each request stays on one
// line.
TEST_F(RequestLog, VisitorTextCannotStartANewLine) {
  WriteRequestLog({"1.1.1.1", "r\r\nx", "u\n", "GET", "/a\r\n9.9.9.9 forged"}, "200");
  EXPECT_EQ(Log("0203.log"),
            "1.1.1.1 r%0D%0Ax u%0A 14:03:09 02/03/2024 \"GET /a%0D%0A9.9.9.9 forged\" 200\r\n");
}

// A double quote in the path becomes %22, so the status stays the last field.
TEST_F(RequestLog, AQuoteInThePathCannotEndTheRequestField) {
  WriteRequestLog({"1.1.1.1", "", "", "GET", "/b\" 999 x"}, "404");
  EXPECT_EQ(Log("0203.log"), "1.1.1.1   14:03:09 02/03/2024 \"GET /b%22 999 x\" 404\r\n");
}

// The fields outside quotes never hold a space, so every line splits into the
// same fields: a space there is %20, and a '%' %25 so that nothing is ambiguous.
TEST_F(RequestLog, SpacesInTheUserAndReferrerKeepTheFieldCount) {
  WriteRequestLog({"1.1.1.1", "http://x/a b", "ann smith", "GET", "/a"}, "200");
  // A literal "%20" in the user name becomes "%2520", so it reads back differently from an encoded
  // space.
  WriteRequestLog({"1.1.1.1", "", "100%20 sure", "GET", "/a"}, "401");
  EXPECT_EQ(Log("0203.log"),
            "1.1.1.1 http://x/a%20b ann%20smith 14:03:09 02/03/2024 \"GET /a\" 200\r\n"
            "1.1.1.1  100%2520%20sure 14:03:09 02/03/2024 \"GET /a\" 401\r\n");
}

// A file named "logs" in place of the folder makes both writers throw std::runtime_error.
TEST_F(RequestLog, ThrowsWhenTheLineCannotBeWritten) {
  std::ofstream(dir_ / "logs") << "a file where the folder should be";
  EXPECT_THROW(WriteRequestLog({"1.1.1.1", "", "", "GET", "/a"}, "200"), std::runtime_error);
  EXPECT_THROW(WriteFtpLog("1.1.1.1", "u", "STOR", "/a", "200"), std::runtime_error);
}

}  // namespace
}  // namespace qh
