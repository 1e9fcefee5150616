/*
 * Checks the command line parser from outside: a table of argument lists that must be accepted or
 * refused, then the fields of a few parsed results, then the help text. The table compares only
 * success, not the wording of an error, so a new flag needs both good and bad rows here.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace {

TEST(Options, ValuesAndErrors) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  const Case cases[] = {
      {{"--headless", "--frames", "600", "--report", "json"}, true},
      {{"--seed", "42", "--fixed-dt", "0.02", "--seconds", "3.5"}, true},
      {{"--no-such-flag"}, false},
      {{"--frames"}, false},
      {{"--frames", "-1"}, false},
      {{"--frames", "12x"}, false},
      {{"--seed", "-3"}, false},
      {{"--fixed-dt", "0"}, false},
      {{"--fixed-dt", "nan"}, false},
      {{"--fixed-dt", "1e-300"}, false},  // would never reach a time limit
      {{"--fixed-dt", "0.0001"}, true},
      {{"--fixed-dt", "1"}, true},
      {{"--fixed-dt", "1.5"}, false},
      {{"--report", "xml"}, false},
      {{"--report", "--frames", "5"}, false},  // the next option is no value
      {{"--record", "--autoplay"}, false},
      {{"--input", "a.txt", "--autoplay"}, false},
      {{"--workers", "0"}, true},
      {{"--workers", "-1"}, false},
      {{"--workers", "many"}, false},
      {{"--audio-out", "run.wav"}, true},
      {{"--audio-out"}, false},
      {{"--audio-out", ""}, false},
      {{"--screen", "540x1170"}, true},
      {{"--screen", "1066x600"}, true},
      {{"--screen", "540"}, false},
      {{"--screen", "0x600"}, false},
      {{"--screen", "540x1170x2"}, false},
      {{"--screen", "99999x600"}, false},
  };
  for (const Case& c : cases) {
    auto r = parseOptions(c.args);
    // The message starts with the case's first argument, which tells the failing row apart in the
    // loop.
    EXPECT_EQ(r.ok(), c.ok) << (c.args.empty() ? "" : c.args[0]) << ": " << r.error();
  }
  auto r = parseOptions({"--headless", "--seed", "9", "--frames", "600", "--data-dir", "/tmp/x"});
  // ASSERT leaves the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->headless);
  EXPECT_EQ(r->seed, 9u);
  EXPECT_EQ(r->frames, 600);
  EXPECT_EQ(r->dataDir, "/tmp/x");
  // With no --workers flag the field stays -1, a value the table shows cannot be passed by hand,
  // while 0 can.
  EXPECT_EQ(r->workers, -1);
  EXPECT_EQ(parseOptions({"--workers", "3"})->workers, 3);
  // Unequal sides, so a swap of width and height would show.
  const Options screen = *parseOptions({"--screen", "300x1200"});
  EXPECT_EQ(screen.screenWidth, 300);
  EXPECT_EQ(screen.screenHeight, 1200);
}

// Looks for each name as plain text anywhere in the help, so a renamed flag must be changed here
// too.
TEST(Options, HelpListsEveryFlag) {
  std::string help = usageText();
  for (const char* flag :
       {"--headless", "--seed", "--fixed-dt", "--frames", "--seconds", "--data-dir", "--report", "--input", "--record",
        "--autoplay", "--screenshot", "--workers", "--audio-out", "--overlay", "--verbose"})
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

}  // namespace
