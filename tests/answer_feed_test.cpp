// Piped answers: what counts as one of arj's questions, and runs fed from
// one input that each take exactly the lines for their questions.
#include <gtest/gtest.h>

#include <string>

#include "needs_arj.h"
#include "platform/arj/arj_rules.h"
#include "platform/host/answer_feed.h"
#include "platform/host/question_line.h"
#include "test_support.h"

// What counts as arj asking: its own questions at once, any other line
// that stops on "? " only once the output has settled there.
TEST(AnswerFeed, QuestionsAreLinesThatStopOnAQuestionMark) {
  EXPECT_TRUE(is_question_line("\aOK to process next volume (1)? ", false, &arj_question_words()));
  EXPECT_TRUE(is_question_line("/h/CV30/A.TXT   exists, Overwrite? ", false, &arj_question_words()));
  EXPECT_TRUE(is_question_line("\aYes, No, or Quit? ", false, &arj_question_words()));
  EXPECT_FALSE(is_question_line("Something else? ", false, &arj_question_words()));
  EXPECT_TRUE(is_question_line("Something else? ", true, &arj_question_words()));
  EXPECT_FALSE(is_question_line("Extracting WHY?.TXT   to ./WHY?.TXT  ....", true, &arj_question_words()));
  EXPECT_FALSE(is_question_line("", true, &arj_question_words()));
  EXPECT_FALSE(is_question_line("OK to process next volume (1)", true, &arj_question_words()));
  // without the program's own words a question is known only once settled
  EXPECT_FALSE(is_question_line("\aOK to process next volume (1)? ", false, nullptr));
  EXPECT_TRUE(is_question_line("\aOK to process next volume (1)? ", true, nullptr));
}

// A backup run and then a restore run, both fed by one piped input: arj
// gets exactly the lines for its questions in each, so the second run
// still has its keys.
TEST(PipedSessions, ABackupThenARestoreInOneInputRunBoth) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  make_dirs(root / "c/CV30");
  make_dirs(root / "a");
  random_file(root / "c/CV30/BIG.DAT", 500 * 1024, 4);  // two volumes at 360: one volume question
  write_file(root / "c/CV30/SMALL.TXT", "small\r\n");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  // run 1: Y at the dialog, y at the volume question, a key for the
  // completion screen; run 2: a key for the title, R, drive A, the default
  // path, Y, y at the volume question, a (all) at the overwrite question of
  // BIG.DAT, a key for the completion screen
  std::string k = keepsake(root);
  std::string cmd = "cd " + root.path() + " && printf 'Yy\\nxxRA\\rYy\\na\\nx' | { " + k +
                    " 'C:\\CV30' A 360 >out1 2>&1; echo \"first=$?\"; rm c/CV30/SMALL.TXT; " + k +
                    " >out2 2>&1; echo \"second=$?\"; }";
  std::string out;
  ASSERT_EQ(shell(cmd, &out), 0);
  EXPECT_NE(out.find("first=0\n"), std::string::npos) << out << read_file(root / "out1");
  EXPECT_NE(out.find("second=0\n"), std::string::npos) << out << read_file(root / "out2");
  EXPECT_TRUE(exists(root / "a/keepsake.001"));
  EXPECT_EQ(read_file(root / "c/CV30/SMALL.TXT"), "small\r\n");  // the restore ran
  std::string log = read_file(root / "c/CV30/KEEPSAKE.LOG");
  EXPECT_NE(log.find("Restore operation was started"), std::string::npos) << log;
}
