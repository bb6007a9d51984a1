#include "platform/arj/arj_report.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace {
bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "NN?NN?NN" with sep between the pairs.
bool pairs(std::string_view s, char sep) {
  return s.size() == 8 && digits(s.substr(0, 2)) && s[2] == sep && digits(s.substr(3, 2)) && s[5] == sep &&
         digits(s.substr(6, 2));
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) w.push_back(s.substr(i, j - i));
    i = j;
  }
  return w;
}

// The figures line under an entry of `arj v`:
//  " 11 UNIX   361184   361184 1.000 26-12-25 10:18:59 -rw-r--r-- ---  +0 >"
struct Figures {
  unsigned long long size = 0;
  std::string date;
  bool directory = false;
  char span = ' ';  // '>' continues on the next volume, '<' continued from the last, '*' both
};

bool read_figures(std::string_view line, Figures& f) {
  std::vector<std::string_view> w = words(line);
  // the date and time, then the sizes and ratio before them: found from
  // the date, as a host name may hold a blank ("VAX VMS"). A year of three
  // digits follows the ratio without a blank ("1.000090-06-15").
  size_t d = 4;
  size_t sizes_at = 0;  // the original size's word
  for (; d + 1 < w.size(); ++d) {
    if (!arj_date_time(w[d], w[d + 1]).empty()) {
      sizes_at = d - 3;
      f.date = arj_date_time(w[d], w[d + 1]);
      break;
    }
    std::string_view glued = w[d];
    if (glued.size() == 14 && glued[1] == '.' && digits(glued.substr(0, 1)) && digits(glued.substr(2, 3)) &&
        !arj_date_time(glued.substr(5), w[d + 1]).empty()) {
      sizes_at = d - 2;
      f.date = arj_date_time(glued.substr(5), w[d + 1]);
      break;
    }
  }
  if (d + 2 >= w.size() || !digits(w[0]) || sizes_at < 2) return false;
  std::string_view original = w[sizes_at], compressed = w[sizes_at + 1];
  if (!digits(original) || !digits(compressed) || original.size() > 19) return false;
  f.size = std::stoull(std::string(original));
  f.directory = !w[d + 2].empty() && w[d + 2][0] == 'd';
  std::string_view last = w.back();
  f.span = w.size() > d + 3 && last.size() == 1 && (last[0] == '>' || last[0] == '<' || last[0] == '*') ? last[0] : ' ';
  return true;
}

// "001) DATA/SUB/NOTE.TXT": the path, or false.
bool read_entry_line(std::string_view line, std::string& path) {
  size_t paren = line.find(") ");
  if (paren == std::string_view::npos || !digits(line.substr(0, paren))) return false;
  path = std::string(line.substr(paren + 2));
  return true;
}

// Lines of arj's that say nothing about the set.
bool is_noise(std::string_view line) {
  return line.empty() || starts_with(line, "ARJ32 ") || starts_with(line, "Archive created:") ||
         starts_with(line, "Sequence/Pathname") || starts_with(line, "Rev/Host OS") || starts_with(line, "------") ||
         starts_with(line, "Error (") ||  // a stale errno, whatever it says
         starts_with(line, "Found ") || starts_with(line, "DTA ") || starts_with(line, "DTC ") ||
         line.find(" file(s)") != std::string_view::npos ||
         (line.find(" files ") != std::string_view::npos && digits(words(line).empty() ? "" : words(line)[0]));
}

// "Testing NAME    OK" / "Testing NAME    CRC error!" / "Testing NAME" (cut short).
void read_testing(std::string_view rest, std::string& name, std::string& result) {
  rest = trim(rest);
  static const std::string_view kResults[] = {"OK", "CRC error!", "Bad file data or bad password,", "Bad file data,",
                                              "Header CRC error!", "Data error!", "Bad file data"};
  for (std::string_view r : kResults) {
    if (rest.size() > r.size() && rest.substr(rest.size() - r.size()) == r && rest[rest.size() - r.size() - 1] == ' ') {
      name = std::string(trim(rest.substr(0, rest.size() - r.size())));
      result = std::string(r);
      return;
    }
  }
  name = std::string(rest);
  result.clear();
}
}  // namespace

std::string arj_date_time(std::string_view date, std::string_view time) {
  if (!pairs(time, ':')) return "";
  int year;
  if (date.size() == 9 && (date[0] == '0' || date[0] == '1') && pairs(date.substr(1), '-') &&
      (date[0] == '1' || date[1] >= '7')) {
    year = 2000 + (date[0] - '0') * 100 + (date[1] - '0') * 10 + (date[2] - '0');
  } else if (pairs(date, '-')) {
    int yy = (date[0] - '0') * 10 + (date[1] - '0');
    year = yy >= 70 ? 1900 + yy : 2000 + yy;
  } else {
    return "";
  }
  return std::to_string(year) + std::string(date.substr(date.size() - 6)) + " " + std::string(time);
}

namespace {
// Reads arj's output line by line; each kind of line has a method of its
// own, and what one line leaves for the next is kept here.
struct ReportReader {
  std::string_view out;
  const std::vector<AnnouncedVolume>* volumes = nullptr;
  ArjReport r;
  size_t pos = 0;
  size_t line_at = 0;      // where the line being read begins in out
  std::string_view raw;    // that line as arj wrote it
  std::string cleaned;     // without CR and BEL, when it had them
  std::string volume, testing, pending_path, last_ok;
  bool have_pending = false, open_entry = false;
  bool pending_whole = false;  // the pending name was taken whole, as its volume's headers have it
  bool after_prompt = false;   // a question came, and nothing but noise or end of input since
  const AnnouncedVolume* names = nullptr;  // of the volume being listed
  bool comment_next = false;               // its comment comes after the next line

  // The next line, without CR and BEL (arj on a terminal), copied only
  // when it has them.
  std::string_view next_line() {
    line_at = pos;
    size_t nl = out.find('\n', pos);
    raw = out.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? out.size() : nl + 1;
    if (raw.find('\r') == std::string_view::npos && raw.find('\a') == std::string_view::npos) return raw;
    cleaned.clear();
    for (char c : raw)
      if (c != '\r' && c != '\a') cleaned += c;
    return cleaned;
  }

  // A question and what arj printed after the answer may share a line:
  // false when nothing follows the question on it.
  bool past_volume_question(std::string_view& l) {
    if (!(starts_with(l, kArjVolumeQuestion) && l.substr(kArjVolumeQuestion.size(), 2) == " (")) return true;
    size_t q = l.find("? ");
    after_prompt = true;
    if (q == std::string_view::npos) return false;
    l.remove_prefix(q + 2);
    return true;
  }

  // The line after an entry's name: its figures (true: the line is read),
  // or more of a name that holds a line break.
  bool take_pending(std::string_view l) {
    Figures f;
    if (read_figures(l, f)) {
      have_pending = false;
      bool continued = (f.span == '<' || f.span == '*') && open_entry && !r.entries.empty() &&
                       r.entries.back().path == pending_path;
      if (continued) {
        r.entries.back().size += f.size;
      } else {
        r.entries.push_back({pending_path, f.directory, f.size, f.date, false});
      }
      open_entry = f.span == '>' || f.span == '*';
      r.entries.back().cut_short = open_entry;
      return true;
    }
    std::string ignored;
    if (!pending_whole && !starts_with(l, "Processing archive: ") && !starts_with(l, "------") &&
        !read_entry_line(l, ignored) && !is_noise(trim(l)) && pending_path.size() < 4096) {
      pending_path += "\n" + std::string(l);  // a name holding a line break
      return true;
    }
    have_pending = false;
    return false;
  }

  void begin_volume(std::string_view l) {
    volume = std::string(l.substr(20));
    r.volumes.push_back(volume);
    after_prompt = false;
    testing.clear();
    names = nullptr;
    if (volumes)
      for (const AnnouncedVolume& v : *volumes)
        if (v.line_at == line_at && v.read) names = &v;
    comment_next = names && !names->comment.empty();
  }

  // the archive's comment follows "Archive created:", as it is, up to
  // arj's next line
  void skip_comment() {
    comment_next = false;
    if (out.compare(pos, names->comment.size(), names->comment) == 0) pos += names->comment.size();
  }

  void begin_entry(std::string_view l, const std::string& path) {
    pending_path = path;
    have_pending = true;
    pending_whole = false;
    after_prompt = false;
    // the name as the volume's headers have it, if arj printed it so:
    // what follows it is arj's own next line, whatever the name holds
    size_t number_end = l.find(") ") + 2;
    size_t seq = std::stoul(std::string(l.substr(0, number_end - 2)).substr(0, 9));
    size_t name_at = line_at + number_end;
    bool as_printed = raw.substr(0, number_end) == l.substr(0, number_end);  // no CR, BEL or question before
    if (names && as_printed && seq >= 1 && seq <= names->names.size()) {
      const ArjName& n = names->names[seq - 1];
      // the name, its line end, and the entry's comment with its own
      std::string whole = n.name + "\n" + (n.comment.empty() ? "" : n.comment + "\n");
      if (out.compare(name_at, whole.size(), whole) == 0) {
        pending_path = n.name;
        pending_whole = true;
        pos = name_at + whole.size();
      }
    }
    if (volumes && !pending_whole && r.unsure_name.empty()) {
      r.unsure_name = path;
      r.unsure_volume = volume;
    }
  }

  void read_test(std::string_view l) {
    std::string result;
    read_testing(l.substr(8), testing, result);
    after_prompt = false;
    if (result == "OK") {
      if (testing != last_ok) ++r.tested_ok;  // a file on several volumes is one entry
      last_ok = testing;
      testing.clear();
    } else if (!result.empty() && r.failure.empty()) {
      fail(result);
    }
  }

  void fail(std::string_view what) {
    r.failure = std::string(what);
    r.failed_entry = testing;
    r.failed_volume = volume;
  }

  // Any other line of arj's: a missing volume, the end of input at a
  // question, or a failure.
  void read_message(std::string_view l) {
    std::string_view msg = trim(l);
    if (starts_with(msg, "Can't open ")) {
      if (r.missing_volume.empty()) r.missing_volume = std::string(msg.substr(11));
    } else if (msg == "Can't read file or unexpected end of file" && after_prompt) {
      r.ended_at_prompt = true;  // end of input at the question
      return;
    }
    if (r.failure.empty()) fail(msg);
  }

  void read_line(std::string_view l) {
    if (!past_volume_question(l)) return;
    if (have_pending && take_pending(l)) return;
    std::string path;
    if (starts_with(l, "Processing archive: ")) {
      begin_volume(l);
    } else if (comment_next && starts_with(l, "Archive created:")) {
      skip_comment();
    } else if (read_entry_line(l, path)) {
      begin_entry(l, path);
    } else if (starts_with(l, "Testing ")) {
      read_test(l);
    } else if (!is_noise(trim(l))) {
      read_message(l);
    }
  }
};
}  // namespace

ArjReport read_arj_report(std::string_view out, const std::vector<AnnouncedVolume>* volumes) {
  ReportReader reader;
  reader.out = out;
  reader.volumes = volumes;
  while (reader.pos < out.size()) reader.read_line(reader.next_line());
  // the text ends on a question nobody answered
  if (reader.after_prompt && reader.pos == out.size() && !out.empty() && out.back() != '\n')
    reader.r.ended_at_prompt = true;
  return reader.r;
}
