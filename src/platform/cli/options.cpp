#include "platform/cli/options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "platform/cli/startup.h"
#include "platform/host/printable.h"

namespace {
// The drive letter of a --list or --check argument ("A", "a", "A:"), or 0.
char inspect_drive_letter(const std::string& arg) {
  if (arg.empty() || arg.size() > 2 || (arg.size() == 2 && arg[1] != ':')) return 0;
  char c = arg[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? c : 0;
}

// getopt_long's answers for the options that have no short form.
enum LongOnly { kDosboxConf = 256, kDrive, kList, kCheck, kRestore, kOverwrite, kYes, kDrives };

// The one table of options. A new option is a line here and a case in
// read_options, and goes into --help, the manual page and the completion.
const char kShortOptions[] = "+hV";  // '+': stop at the first argument
const option kLongOptions[] = {
    {"check", required_argument, nullptr, kCheck},
    {"dosbox-conf", required_argument, nullptr, kDosboxConf},
    {"drive", required_argument, nullptr, kDrive},
    {"drives", no_argument, nullptr, kDrives},
    {"help", no_argument, nullptr, 'h'},
    {"list", required_argument, nullptr, kList},
    {"overwrite", required_argument, nullptr, kOverwrite},
    {"restore", required_argument, nullptr, kRestore},
    {"version", no_argument, nullptr, 'V'},
    {"yes", no_argument, nullptr, kYes},
    {nullptr, 0, nullptr, 0},
};

char g_program_name[] = "keepsake";  // the name getopt puts before its messages
const char kTryHelp[] = "Try 'keepsake --help' for more information.\n";

Options failed(const std::string& what) {
  report_usage_error(what);
  return Options{
      .action = OptionsAction::usage_error, .drives = {}, .dosbox_confs = {}, .tail = {}, .inspect_drive = 0,
      .arguments = {}, .overwrite = OverwriteRule::ask, .yes = false};
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

void report_usage_error(const std::string& what) {
  std::fprintf(stderr, "keepsake: %s\n%s", printable(what).c_str(), kTryHelp);
}

Options read_options(int argc, char* const argv[]) {
  Options o;
  // getopt names the program by argv[0]; its messages say "keepsake"
  // however the program was started.
  std::vector<char*> args(argv, argv + argc);
  if (args.empty()) args.push_back(nullptr);
  args[0] = g_program_name;
  args.push_back(nullptr);
  optind = 0;  // glibc: start afresh (a second call in one process)
  opterr = 1;
  const char* last_value = nullptr;
  const char* inspect_option = nullptr;  // "--list", "--check" or "--restore", once given
  bool overwrite_given = false;
  bool show_drives = false;
  for (;;) {
    int c = getopt_long(argc < 1 ? 1 : argc, args.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        if (o.action == OptionsAction::run) o.action = OptionsAction::help;
        break;
      case 'V':
        if (o.action == OptionsAction::run) o.action = OptionsAction::version;
        break;
      case kDosboxConf:
        last_value = optarg;
        o.dosbox_confs.push_back(optarg);
        break;
      case kDrive: {
        last_value = optarg;
        std::string mapping = optarg;
        if (mapping.size() < 3 || mapping[1] != '=' || !is_letter(mapping[0]))
          return failed("--drive takes a drive letter, '=' and a directory, a floppy image or a disk device: " +
                        mapping);
        std::string dir = mapping.substr(2);
        if (!host_drive_kind(dir))
          return failed("not a directory, a floppy image (a regular file) or a disk (a block device): " + dir);
        o.drives.push_back({mapping[0], dir});
        break;
      }
      case kDrives:
        show_drives = true;
        break;
      case kOverwrite:
        last_value = optarg;
        overwrite_given = true;
        if (!read_overwrite_rule(optarg, o.overwrite))
          return failed(std::string("--overwrite takes ask, older, never or always: ") + optarg);
        break;
      case kYes:
        o.yes = true;
        break;
      case kList:
      case kCheck:
      case kRestore: {
        last_value = optarg;
        const char* name = c == kList ? "--list" : c == kCheck ? "--check" : "--restore";
        if (inspect_option) return failed(std::string(name) + " cannot go with " + inspect_option);
        inspect_option = name;
        o.inspect_drive = inspect_drive_letter(optarg);
        if (!o.inspect_drive) return failed(std::string(name) + " takes a drive letter (A or A:): " + optarg);
        break;
      }
      default:  // '?': getopt has said what was wrong
        std::fputs(kTryHelp, stderr);
        o.action = OptionsAction::usage_error;
        return o;
    }
  }
  // getopt stopped at the first argument, or just after a "--" that ended
  // the options (and was no option's value, as in "--dosbox-conf --")
  bool ended_by_dashes = optind > 1 && optind <= argc && args[optind - 1] != last_value &&
                         std::strcmp(args[optind - 1], "--") == 0;
  for (int i = optind; i < argc; ++i) {
    if (!ended_by_dashes && argv[i][0] == '-')
      return failed(std::string("options go before the arguments, and no argument begins with '-': ") + argv[i]);
    o.tail += (o.tail.empty() ? "" : " ") + std::string(argv[i]);
    o.arguments.push_back(argv[i]);
  }
  if (show_drives && o.action == OptionsAction::run) {
    if (inspect_option) return failed(std::string("--drives cannot go with ") + inspect_option);
    if (!o.tail.empty()) return failed("--drives takes no arguments after the options: " + o.tail);
    o.action = OptionsAction::drives;
    return o;
  }
  bool restore = inspect_option && inspect_option[2] == 'r';
  if (inspect_option && !restore && o.yes) return failed(std::string("--yes cannot go with ") + inspect_option);
  if (inspect_option && !restore && overwrite_given)
    return failed(std::string("--overwrite cannot go with ") + inspect_option);
  if (o.yes && !restore && o.tail.empty())
    return failed("--yes answers the confirmation of a command-line backup or --restore; the menu has none");
  if (inspect_option && o.action == OptionsAction::run) {
    if (!o.tail.empty() && inspect_option[2] == 'c')
      return failed(std::string(inspect_option) + " takes no arguments after the options: " + o.tail);
    o.action = restore ? OptionsAction::restore : inspect_option[2] == 'l' ? OptionsAction::list : OptionsAction::check;
  }
  return o;
}
