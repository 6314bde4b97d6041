// A host for the catalogue's tests: it records what the catalogue shows, answers the abandon
// question from a script and reports Escape at a chosen poll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt9loc/catalogue/host.h"

namespace kt9loc {

class FakeHost : public Host {
 public:
  void error_line(int message) override {
    errors.push_back(message);
    calls.push_back("error " + std::to_string(message));
  }
  void show_notice(int message) override { calls.push_back("notice " + std::to_string(message)); }
  void clear_notice() override { calls.push_back("clear"); }
  void clear_long_notice() override { calls.push_back("clear long"); }
  bool confirm_abandon() override {
    calls.push_back("abandon?");
    return answers_given < abandon_answers.size() && abandon_answers[answers_given++];
  }
  bool escape_pressed() override { return polls++ == escape_at_poll; }
  void show_counters(int32_t a, int32_t d) override {
    active = a;
    dead = d;
    calls.push_back("counters " + std::to_string(a) + " " + std::to_string(d));
  }
  void progress_next(int16_t entry, int16_t count) override {
    calls.push_back("next " + std::to_string(entry) + "/" + std::to_string(count));
  }
  void progress_indexing(int16_t entry) override {
    calls.push_back("indexing " + std::to_string(entry));
  }
  void progress_done(int16_t entry) override { calls.push_back("done " + std::to_string(entry)); }

  /// The last error line, 0 when none was shown.
  int last_error() const { return errors.empty() ? 0 : errors.back(); }
  /// The calls recorded since the last forget().
  void forget() {
    calls.clear();
    errors.clear();
  }

  std::vector<std::string> calls;
  std::vector<int> errors;
  int32_t active = -1, dead = -1;  ///< the counters last shown
  int escape_at_poll = -1;         ///< escape_pressed is true at this poll (from 0)
  int polls = 0;
  std::vector<bool> abandon_answers;  ///< the answers to the abandon question, in turn
  size_t answers_given = 0;
};

}  // namespace kt9loc
