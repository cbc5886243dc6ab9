#include "tools/time/calendar.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "civil.h"
#include "hebrew_year_lengths.h"
#include "pelloriand/tool.h"
#include "time_zone_scope.h"
#include "tools/time/hebrew.h"
#include "tools/time/lunisolar.h"
#include "tools/time/persian.h"
#include "tools/time/ummalqura.h"

namespace pelloriand {
namespace {

std::string calendar_ok(std::string_view input) {
  const ToolResult result = run_tool("calendar", input, nullptr);
  EXPECT_TRUE(result.is_ok()) << input << " -> " << result.text();
  return result.text();
}

// The line of the report that starts with `label`.
std::string line_of(const std::string& report, std::string_view label) {
  std::size_t start = 0;
  while (start <= report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    const std::string_view line(report.data() + start, end - start);
    if (line.starts_with(label)) return std::string(line);
    start = end + 1;
  }
  return "<no line " + std::string(label) + ">";
}

// Each row's date gives the line `label` ending in the row's value.
struct DateLine {
  std::string_view input, value;
};

void expect_lines(std::string_view label, std::span<const DateLine> rows) {
  for (const DateLine& row : rows) {
    EXPECT_EQ(line_of(calendar_ok(row.input), fmt::format("{} ", label)),
              fmt::format("{:<10} {}", label, row.value))
        << row.input;
  }
}

TEST(Calendar, FullReportFor2025_03_15) {
  const std::string expected =
      "gregorian:  Saturday, March 15, 2025\n"
      "day of year: 74\n"
      "iso week:    2025-W11-6\n"
      "julian day:  2460749.5\n"
      "hebrew     15 Adar 5785\n"
      "islamic    Ramadan 15, 1446 AH\n"
      "persian    Esfand 25, 1403 AP\n"
      "chinese    2025乙巳年二月16\n"
      "japanese   March 15, 7 Reiwa\n"
      "buddhist   March 15, 2568 BE\n"
      "indian     Phalguna 24, 1946 Saka\n"
      "coptic     Baramhat 6, 1741 ERA1\n"
      "ethiopic   Megabit 6, 2017 ERA1\n"
      "minguo     March 15, 114 Minguo\n"
      "dangi      2025년(을사년) 2월 16일";
  EXPECT_EQ(calendar_ok("2025-03-15"), expected);
  // The host's zone plays no part, even one fourteen hours ahead of UTC.
  testing::TimeZoneScope zone("Pacific/Kiritimati");
  EXPECT_EQ(calendar_ok(" 2025-03-15T11:30:00-05:00\n"), expected);
}

TEST(Calendar, InputForms) {
  struct Row {
    std::string_view input, gregorian;
  };
  const Row rows[] = {
      {"1700000000", "Tuesday, November 14, 2023"},
      {"1700000000000", "Tuesday, November 14, 2023"},
      {"0", "Thursday, January 1, 1970"},
      {"9999999999", "Saturday, November 20, 2286"},
      {"2025-03-15T10:00", "Saturday, March 15, 2025"},
      {"2025-03-15T1:2", "Saturday, March 15, 2025"},
      {"2025-03-15 10:00", "Saturday, March 15, 2025"},
      {"2025-03-15 10:00:00", "Saturday, March 15, 2025"},
      {"2025-03-15T10:00:00.25", "Saturday, March 15, 2025"},
      {"2025-03-15T10:00:00Z", "Saturday, March 15, 2025"},
      {"2025-03-15T10:00:00.5+14:00", "Saturday, March 15, 2025"},
      {"2025-03-15T23:59:59.999-05:00", "Saturday, March 15, 2025"},
      // A leap second is the first second of the next day.
      {"2025-03-15T23:59:60", "Sunday, March 16, 2025"},
      {"0000-01-01", "Saturday, January 1, 0"},
      {"9999-12-31", "Friday, December 31, 9999"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(line_of(calendar_ok(row.input), "gregorian:"),
              "gregorian:  " + std::string(row.gregorian))
        << row.input;
  }
}

TEST(Calendar, Errors) {
  constexpr std::string_view SHAPE = "Expected an ISO date like 2025-03-15 (or empty for today)";
  struct Row {
    std::string_view input, error;
  };
  const Row rows[] = {
      {"12345678901", SHAPE},
      {"123456789012", SHAPE},
      {"12345678901234", SHAPE},
      {"2025-3-15", SHAPE},
      {"-1", SHAPE},
      {"today", SHAPE},
      {"2025-03-15T10:00:00z", "Out of range"},
      {"2025-03-15 10:00:00.25", "Out of range"},
      {"2025-03-15 10:00Z", "Out of range"},
      {"2025-03-15Z", "Out of range"},
      {"2025-03-15T10:00Z", "Out of range"},
      {"2025-03-15T10:00:00+0500", "Out of range"},
      {"2025-03-15T10:00:00+5:00", "Out of range"},
      {"2025-03-15T24:00", "Out of range"},
      {"2025-03-15T10", "Out of range"},
      {"2025-03-15x", "Out of range"},
      {"2025-02-30", "Out of range"},
      {"2025-13-01", "Out of range"},
      {"2100-02-29", "Out of range"},
  };
  for (const Row& row : rows) {
    const ToolResult result = run_tool("calendar", row.input, nullptr);
    EXPECT_FALSE(result.is_ok()) << row.input;
    EXPECT_EQ(result.text(), row.error) << row.input;
  }
}

TEST(Calendar, LongInputsAnswerPromptly) {
  const std::string digits(2 << 20, '7');
  EXPECT_EQ(run_tool("calendar", digits, nullptr).text(),
            "Expected an ISO date like 2025-03-15 (or empty for today)");
  EXPECT_EQ(line_of(calendar_ok("2025-03-15T10:30:00." + digits + "Z"), "gregorian:"),
            "gregorian:  Saturday, March 15, 2025");
  EXPECT_EQ(run_tool("calendar", "2025-03-15" + digits + "Z", nullptr).text(), "Out of range");
}

TEST(Calendar, EmptyInputIsToday) {
  for (std::string_view blank : {"", " \u3000\t"}) {
    const auto now = std::chrono::system_clock::now();
    const std::string report = calendar_ok(blank);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Equal unless the day changed between the two readings.
    const std::string today = calendar_ok(std::to_string(ms));
    EXPECT_EQ(line_of(report, "gregorian:"), line_of(today, "gregorian:")) << blank;
  }
}

TEST(Calendar, GregorianLines) {
  struct Row {
    std::string_view input, day_of_year, iso_week, julian;
  };
  const Row rows[] = {
      // ISO weeks at year ends: week 1 may start in December, week 52/53 run into January.
      {"2024-12-30", "365", "2025-W01-1", "2460674.5"},
      {"2024-12-31", "366", "2025-W01-2", "2460675.5"},
      {"2021-01-03", "3", "2020-W53-7", "2459217.5"},
      {"2021-01-04", "4", "2021-W01-1", "2459218.5"},
      {"2027-01-01", "1", "2026-W53-5", "2461406.5"},
      {"2022-01-01", "1", "2021-W52-6", "2459580.5"},
      {"0000-01-01", "1", "-1-W52-6", "1721059.5"},
      {"9999-12-31", "365", "9999-W52-5", "5373483.5"},
      // The Julian date is that of the nearest midnight.
      {"2025-03-15T11:59:59", "74", "2025-W11-6", "2460749.5"},
      {"2025-03-15T11:59:59.999", "74", "2025-W11-6", "2460749.5"},
      {"2025-03-15T12:00:00", "74", "2025-W11-6", "2460750.5"},
      {"2025-03-15T18:00", "74", "2025-W11-6", "2460750.5"},
      {"1969-12-31T12:00:00Z", "365", "1970-W01-3", "2440587.5"},
      {"1969-12-31T11:59:59Z", "365", "1970-W01-3", "2440586.5"},
  };
  for (const Row& row : rows) {
    const std::string report = calendar_ok(row.input);
    EXPECT_EQ(line_of(report, "day of year:"), "day of year: " + std::string(row.day_of_year))
        << row.input;
    EXPECT_EQ(line_of(report, "iso week:"), "iso week:    " + std::string(row.iso_week))
        << row.input;
    EXPECT_EQ(line_of(report, "julian day:"), "julian day:  " + std::string(row.julian))
        << row.input;
  }
}

TEST(Calendar, LunisolarYearsAndLeapMonths) {
  struct Row {
    std::string_view input, chinese, dangi;
  };
  const Row rows[] = {
      // 2025 has a leap sixth month, from 25 July to 22 August.
      {"2025-07-30", "2025乙巳年闰六月6", "2025년(을사년) 윤6월 6일"},
      {"2025-07-24", "2025乙巳年六月30", "2025년(을사년) 6월 30일"},
      // Before the lunisolar new year (29 January 2025) the year is still 2024, 甲辰.
      {"2025-01-28", "2024甲辰年腊月29", "2024년(갑진년) 12월 29일"},
      {"2025-01-29", "2025乙巳年正月1", "2025년(을사년) 1월 1일"},
      // Year 0 is 己未 (the cycle counted from year 4, 甲子) and negative years are kept.
      {"0000-01-01", "-1己未年腊月9", "-1년(기미년) 12월 9일"},
      {"1984-02-02", "1984甲子年正月1", "1984년(갑자년) 1월 1일"},
  };
  for (const Row& row : rows) {
    const std::string report = calendar_ok(row.input);
    EXPECT_EQ(line_of(report, "chinese "), "chinese    " + std::string(row.chinese)) << row.input;
    EXPECT_EQ(line_of(report, "dangi "), "dangi      " + std::string(row.dangi)) << row.input;
  }
}

// Month starts that ICU's new-moon model puts on the wrong day, and leap months
// it misses, written as the published calendars have them (the dates as
// solarlunar and kor-lunar, not the packages the tables are made from, give them).
TEST(Calendar, LunisolarLinesFollowThePublishedCalendars) {
  struct Row {
    std::string_view input, chinese, dangi;
  };
  const Row rows[] = {
      {"2027-02-06", "2027丁未年正月1", "2026년(병오년) 12월 30일"},
      {"2030-02-02", "2029己酉年腊月30", "2029년(기유년) 12월 30일"},
      {"1987-07-26", "1987丁卯年闰六月1", "1987년(정묘년) 윤6월 1일"},
      {"2017-02-26", "2017丁酉年二月1", "2017년(정유년) 2월 1일"},
      // 2033's leap month follows the eleventh month, not the seventh.
      {"2033-08-25", "2033癸丑年八月1", "2033년(계축년) 8월 1일"},
      {"2033-12-22", "2033癸丑年闰十一月1", "2033년(계축년) 윤11월 1일"},
      // In the 1890s, before solarlunar's years (date-chinese gives these).
      {"1890-03-21", "1890庚寅年闰二月1", "1890년(경인년) 윤2월 1일"},
      {"1896-02-13", "1896丙申年正月1", "1896년(병신년) 1월 1일"},
      {"1897-07-29", "1897丁酉年七月1", "1897년(정유년) 7월 1일"},
      // 1890's new year, which ICU puts a month late, and the Chinese table's
      // last day; after it ICU answers.
      {"1890-01-21", "1890庚寅年正月1", "1890년(경인년) 1월 1일"},
      {"2101-01-28", "2100庚申年腊月29", "2100년(경신년) 12월 29일"},
  };
  for (const Row& row : rows) {
    const std::string report = calendar_ok(row.input);
    EXPECT_EQ(line_of(report, "chinese "), "chinese    " + std::string(row.chinese)) << row.input;
    EXPECT_EQ(line_of(report, "dangi "), "dangi      " + std::string(row.dangi)) << row.input;
  }
}

// Korean dates before 1890 as korean-lunar-calendar gives them (the table is
// made from manseryeok there); ICU's model has the first two a month off.
TEST(Calendar, DangiLineBefore1890) {
  const DateLine rows[] = {
      {"1800-05-24", "1800년(경신년) 윤4월 1일"}, {"1808-01-27", "1807년(정묘년) 12월 30일"},
      {"1795-01-21", "1795년(을묘년) 1월 1일"},   {"1645-01-28", "1645년(을유년) 1월 1일"},
      {"1645-02-17", "1645년(을유년) 1월 21일"},
  };
  expect_lines("dangi", rows);
}

// Chinese dates before 1890 as cejs's era data, from Academia Sinica's month
// tables, gives them (the table is made from lunar-javascript there); ICU's
// model has all but the 1645 and 825 new years a month or a day off.
TEST(Calendar, ChineseLineBefore1890) {
  const DateLine rows[] = {
      {"1800-05-24", "1800庚申年闰四月1"},
      {"1808-01-27", "1807丁卯年腊月30"},
      {"1795-01-21", "1795乙卯年正月1"},
      {"1645-01-28", "1645乙酉年正月1"},
      // Under the Ming, whose calendar placed the solar terms evenly.
      {"1583-03-24", "1583癸未年闰二月1"},
      {"1585-10-23", "1585乙酉年闰九月1"},
      // Under the Song, and the table's first day, under the Tang.
      {"1000-01-15", "999己亥年腊月1"},
      {"1000-08-09", "1000庚子年七月1"},
      {"0825-03-28", "825乙巳年三月1"},
      {"0825-01-27", "825乙巳年正月1"},
  };
  expect_lines("chinese", rows);
}

// Every day of the Chinese table's years before 1890 is dated as the table's
// month starts give it: the months laid end to end from the first new year,
// each year beginning the day after the one before it ends, and the line's
// names counted here, not taken from the tool.
TEST(Calendar, ChineseLineOverTheTableBefore1890) {
  constexpr std::string_view STEMS[10] = {"甲", "乙", "丙", "丁", "戊",
                                          "己", "庚", "辛", "壬", "癸"};
  constexpr std::string_view BRANCHES[12] = {"子", "丑", "寅", "卯", "辰", "巳",
                                             "午", "未", "申", "酉", "戌", "亥"};
  constexpr std::string_view MONTHS[12] = {"正月", "二月", "三月", "四月", "五月",   "六月",
                                           "七月", "八月", "九月", "十月", "十一月", "腊月"};
  const auto& table = tools::lunisolar::CHINESE_YEARS;
  ASSERT_EQ(table.first_year, 825);
  std::int64_t days = civil::days_from_civil(table.first_year, 1, 1) + (table.years[0] >> 17);
  for (std::int64_t year = table.first_year; year < 1890; ++year) {
    const std::uint32_t word = table.years[static_cast<std::size_t>(year - table.first_year)];
    ASSERT_EQ(days, civil::days_from_civil(year, 1, 1) + (word >> 17)) << year;
    const unsigned leap_after = (word >> 13) & 0xF;
    const auto cycle = static_cast<std::size_t>((year - 4) % 60);
    unsigned month = 0;
    for (unsigned i = 0; i < (leap_after != 0 ? 13U : 12U); ++i) {
      const bool leap = leap_after != 0 && i == leap_after;
      if (!leap) ++month;
      const unsigned length = ((word >> i) & 1) != 0 ? 30 : 29;
      for (unsigned day = 1; day <= length; ++day, ++days) {
        const auto lunar = tools::lunisolar::lunar_date(table, days);
        ASSERT_TRUE(lunar.has_value()) << days;
        ASSERT_EQ(std::tie(lunar->year, lunar->month, lunar->leap, lunar->day),
                  std::make_tuple(static_cast<std::int32_t>(year), month, leap, day))
            << days;
        // The whole report costs tens of microseconds, so the line is read at
        // each month's edges, where a lookup fault would show first.
        if (day != 1 && day != length) continue;
        const std::string report = tools::calendar::calendar_report(days * civil::MS_PER_DAY);
        ASSERT_EQ(line_of(report, "chinese "),
                  fmt::format("chinese    {}{}{}年{}{}{}", year, STEMS[cycle % 10],
                              BRANCHES[cycle % 12], leap ? "闰" : "", MONTHS[month - 1], day));
      }
    }
  }
}

// Over each table's years the table and ICU agree on every month start but
// the listed ones (before 1890, where ICU's model lacks the historical
// corrections, only counted: of the Chinese, 1,930 before 1583, 76 in
// 1583-1644 and 48 in 1645-1889), each of which the table generator saw
// confirmed by a second source. A packing or lookup fault would show up as many more.
TEST(Calendar, LunisolarTablesDepartFromIcuOnlyWhereIcuIsWrong) {
  struct Table {
    const char* locale;
    const tools::lunisolar::YearTable& years;
    std::vector<std::string> departures;  // the first days of the months that differ
    std::int64_t earlier_departures;      // how many of them lie before 1890, not listed
  };
  const Table tables[] = {
      {"zh-u-ca-chinese",
       tools::lunisolar::CHINESE_YEARS,
       {"1890-01-21", "1890-02-19", "1890-03-21", "1896-02-13", "1897-07-29", "1917-03-23",
        "1917-04-21", "1922-06-25", "1922-07-24", "1954-02-03", "1955-02-22", "1987-07-26",
        "1987-08-24", "1999-01-17", "2012-08-17", "2018-11-08", "2027-02-06", "2030-02-03",
        "2070-03-12"},
       2054},
      {"ko-u-ca-dangi",
       tools::lunisolar::KOREAN_YEARS,
       {"1890-01-21", "1890-02-19", "1890-03-21", "1896-02-13", "2017-02-26"},
       63},
  };
  for (const Table& table : tables) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> icu_calendar(icu::Calendar::createInstance(
        *icu::TimeZone::getGMT(), icu::Locale::forLanguageTag(table.locale, status), status));
    ASSERT_TRUE(U_SUCCESS(status)) << table.locale;
    std::vector<std::string> departures;
    std::int64_t earlier_departures = 0;
    const std::int64_t first = civil::days_from_civil(table.years.first_year, 1, 1);
    const std::int64_t last = civil::days_from_civil(
        table.years.first_year + static_cast<std::int64_t>(table.years.years.size()), 12, 31);
    for (std::int64_t days = first; days <= last; ++days) {
      const auto lunar = tools::lunisolar::lunar_date(table.years, days);
      if (!lunar || lunar->day != 1) continue;
      icu_calendar->setTime(static_cast<UDate>(days * civil::MS_PER_DAY), status);
      const bool same =
          icu_calendar->getRelatedYear(status) == lunar->year &&
          icu_calendar->get(UCAL_MONTH, status) + 1 == static_cast<std::int32_t>(lunar->month) &&
          (icu_calendar->get(UCAL_IS_LEAP_MONTH, status) != 0) == lunar->leap &&
          icu_calendar->get(UCAL_DATE, status) == 1;
      const civil::CivilDate date = civil::civil_from_days(days);
      if (!same && date.year < 1890) {
        ++earlier_departures;
      } else if (!same) {
        departures.push_back(fmt::format("{}-{:02}-{:02}", date.year, date.month, date.day));
      }
    }
    ASSERT_TRUE(U_SUCCESS(status)) << table.locale;
    EXPECT_EQ(earlier_departures, table.earlier_departures) << table.locale;
    EXPECT_EQ(departures, table.departures)
        << table.locale << ": " << fmt::format("{}", fmt::join(departures, " "));
  }
}

// Umm al-Qura dates as @tabby_ai/hijri-converter and @umalqura/core both give
// them; ICU starts the months of the first five a day off.
TEST(Calendar, IslamicLineFollowsTheUmmAlQuraTable) {
  const DateLine rows[] = {
      {"2029-08-10", "Rabiʻ I 29, 1451 AH"},
      {"2029-08-11", "Rabiʻ II 1, 1451 AH"},
      {"2031-12-15", "Ramadan 1, 1453 AH"},
      {"2050-06-20", "Shawwal 1, 1472 AH"},
      {"2076-11-27", "Muharram 1, 1500 AH"},
      // The table's first and last day.
      {"1999-04-17", "Muharram 1, 1420 AH"},
      {"2077-11-16", "Dhuʻl-Hijjah 30, 1500 AH"},
  };
  expect_lines("islamic", rows);
}

// Every day of the table's years reads as the table has it, in ICU's words;
// ICU's own answer differs on 6,329 of them, in 211 months, all from 1451 AH
// on (counted against the two published tables, not against this code).
TEST(Calendar, IslamicLineOverTheWholeUmmAlQuraTable) {
  constexpr std::string_view MONTHS[12] = {"Muharram", "Safar",     "Rabiʻ I",      "Rabiʻ II",
                                           "Jumada I", "Jumada II", "Rajab",        "Shaʻban",
                                           "Ramadan",  "Shawwal",   "Dhuʻl-Qiʻdah", "Dhuʻl-Hijjah"};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> icu_calendar(icu::Calendar::createInstance(
      *icu::TimeZone::getGMT(), icu::Locale::forLanguageTag("en-u-ca-islamic-umalqura", status),
      status));
  ASSERT_TRUE(U_SUCCESS(status));
  const auto& table = tools::ummalqura::YEARS;
  int days_icu_differs = 0, months_icu_differs = 0, first_year_icu_differs = 0;
  std::int64_t days = table.first_day;
  for (auto lunar = tools::ummalqura::hijri_date(table, days); lunar;
       lunar = tools::ummalqura::hijri_date(table, ++days)) {
    const std::string report = tools::calendar::calendar_report(days * civil::MS_PER_DAY);
    ASSERT_EQ(
        line_of(report, "islamic "),
        fmt::format("islamic    {} {}, {} AH", MONTHS[lunar->month - 1], lunar->day, lunar->year));
    icu_calendar->setTime(static_cast<UDate>(days * civil::MS_PER_DAY), status);
    if (icu_calendar->get(UCAL_EXTENDED_YEAR, status) != lunar->year ||
        icu_calendar->get(UCAL_MONTH, status) + 1 != static_cast<std::int32_t>(lunar->month) ||
        icu_calendar->get(UCAL_DATE, status) != static_cast<std::int32_t>(lunar->day)) {
      ++days_icu_differs;
      if (lunar->day == 1) ++months_icu_differs;
      if (first_year_icu_differs == 0) first_year_icu_differs = lunar->year;
    }
  }
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_EQ(civil::civil_from_days(days).year, 2077);  // the day after 30 Dhuʻl-Hijjah 1500
  EXPECT_EQ(days_icu_differs, 6329);
  EXPECT_EQ(months_icu_differs, 211);
  EXPECT_EQ(first_year_icu_differs, 1451);
}

// Persian dates as jalaali-js gives them; the first two also follow from the
// March equinox against Tehran noon (astronomia's equinox, after Meeus). ICU
// starts each of these years a day late.
TEST(Calendar, PersianLineFollowsTheEquinox) {
  const DateLine rows[] = {
      {"2256-03-19", "Esfand 29, 1634 AP"},   {"2256-03-20", "Farvardin 1, 1635 AP"},
      {"2289-03-20", "Farvardin 1, 1668 AP"}, {"2322-03-21", "Farvardin 1, 1701 AP"},
      {"2487-03-20", "Farvardin 1, 1866 AP"}, {"2681-03-20", "Farvardin 1, 2060 AP"},
      {"3176-03-20", "Farvardin 1, 2555 AP"},
  };
  expect_lines("persian", rows);
}

// ICU's independent arithmetic agrees with the rule on every year start from
// 1178 to 1634 AP, which pins the rule's arithmetic down; from 1635 on the line
// starts every year where the rule does, and ends the year before on Esfand 29
// or 30.
TEST(Calendar, PersianYearStartsOverTheRulesYears) {
  namespace persian = tools::persian;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> icu_calendar(icu::Calendar::createInstance(
      *icu::TimeZone::getGMT(), icu::Locale::forLanguageTag("en-u-ca-persian", status), status));
  ASSERT_TRUE(U_SUCCESS(status));
  for (std::int32_t year = 1178; year < 1635; ++year) {
    icu_calendar->setTime(static_cast<UDate>(persian::new_year(year) * civil::MS_PER_DAY), status);
    ASSERT_TRUE(icu_calendar->get(UCAL_EXTENDED_YEAR, status) == year &&
                icu_calendar->get(UCAL_MONTH, status) == 0 &&
                icu_calendar->get(UCAL_DATE, status) == 1)
        << year;
  }
  for (std::int32_t year = 1635; year <= persian::LAST_YEAR; ++year) {
    const std::int64_t start = persian::new_year(year);
    const std::int64_t length = persian::new_year(year + 1) - start;
    ASSERT_TRUE(length == 365 || length == 366) << year;
    ASSERT_EQ(line_of(tools::calendar::calendar_report(start * civil::MS_PER_DAY), "persian "),
              fmt::format("persian    Farvardin 1, {} AP", year));
    ASSERT_EQ(line_of(tools::calendar::calendar_report((start + length - 1) * civil::MS_PER_DAY),
                      "persian "),
              fmt::format("persian    Esfand {}, {} AP", length - 336, year));
  }
}

// ICU 72 starts 5807, among others, a day late; the line follows the
// arithmetic, also on a 30th that ICU's shorter year lacks.
TEST(Calendar, HebrewLine) {
  const DateLine rows[] = {
      {"2046-10-01", "1 Tishri 5807"},   {"2045-11-10", "1 Kislev 5806"},
      {"2045-11-09", "29 Heshvan 5806"}, {"2046-11-28", "29 Heshvan 5807"},
      {"2046-11-29", "30 Heshvan 5807"}, {"2046-11-30", "1 Kislev 5807"},
      {"2024-03-15", "5 Adar II 5784"},  {"2024-02-15", "6 Adar I 5784"},
  };
  expect_lines("hebrew", rows);
}

// Every year's 1 Tishri from 1 to 10000, against a reference's table, and the
// days either side of it.
TEST(Calendar, HebrewNewYearsMatchTheReference) {
  std::int64_t start = testing::HEBREW_YEAR_1_START;
  for (std::int64_t year = 1; year <= 10000; ++year) {
    ASSERT_EQ(tools::hebrew::new_year(year), start) << year;
    const tools::hebrew::HebrewDate first = tools::hebrew::hebrew_from_days(start);
    EXPECT_TRUE(first.year == year && first.month == 0 && first.day == 1) << year;
    const tools::hebrew::HebrewDate eve = tools::hebrew::hebrew_from_days(start - 1);
    EXPECT_TRUE(eve.year == year - 1 &&
                eve.month == (tools::hebrew::is_leap_year(year - 1) ? 12u : 11u) && eve.day == 29)
        << year;
    if (year == 10000) break;
    const char letter = testing::HEBREW_YEAR_LENGTHS[static_cast<std::size_t>(year - 1)];
    start += letter >= 'a' ? 353 + (letter - 'a') : 383 + (letter - 'A');
  }
}

TEST(Calendar, GregorianBasedCalendarsAreProleptic) {
  // ICU's default Julian cutover would put 15 March 1000 on 9 March.
  const std::string report = calendar_ok("1000-03-15");
  EXPECT_EQ(line_of(report, "buddhist "), "buddhist   March 15, 1543 BE");
  EXPECT_EQ(line_of(report, "minguo "), "minguo     March 15, 912 B.R.O.C.");
}

// The per-thread formatter clones write what formatters built afresh write, on
// many threads at once.
TEST(Calendar, CachedFormattersMatchFreshOnes) {
  const std::int64_t instants[] = {
      0, 1741996800000, 1753833600000, -62167219200000, 253402300799999, -30610224000000};
  std::vector<std::string> fresh;
  for (const std::int64_t ms : instants) {
    fresh.push_back(tools::calendar::calendar_report(ms, true));
  }
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < std::size(instants); ++i) {
          if (tools::calendar::calendar_report(instants[i]) != fresh[i]) ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  EXPECT_EQ(tools::calendar::calendar_report(1741996800000), calendar_ok("2025-03-15"));
}

}  // namespace
}  // namespace pelloriand
