// Console file dialogues of the interactive run.
#include "frontend/shared/file_dialogues.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "base/constants.hpp"
#include "base/internal_error.hpp"
#include "fortio/numbered_output.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/run_files.hpp"
#include "frontend/shared/trim.hpp"

namespace varn::frontend {
namespace {

// An answer whose first ten characters are blanks counts as no answer: the
// dialogue reads its reply into a blank-padded text and tests that much of it.
constexpr std::size_t kEmptyAnswerWidth = 10;

constexpr std::string_view kReplacePrompt = "            [answer R or N - default NEW] :";
constexpr std::string_view kNewNamePrompt = "               New Filename :";

// A prompt: one blank, then the text; the line stays open for the answer.
void prompt(std::string_view text) { std::cout << ' ' << text << std::flush; }

void name_prompt(std::string_view PROMPT, std::string_view DEFAULTNAME) {
  std::cout << ' ' << PROMPT << " [" << DEFAULTNAME << "] :" << std::flush;
}

// One answer line, without its line end.  At the end of input there is no one
// left to answer: asking again would loop for ever, so the run ends.
std::string read_answer() {
  std::string line;
  if (!std::getline(std::cin, line)) {
    std::cout << '\n' << std::flush;  // end the prompt's open line
    stop(kEndOfInputLine, kExitError);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool is_empty_answer(std::string_view answer) {
  const std::string_view head = answer.substr(0, kEmptyAnswerWidth);
  return head.find_first_not_of(' ') == std::string_view::npos;
}

std::string without_trailing_blanks(std::string_view text) {
  return std::string(trim_right(text));
}

// The name an answer stands for: the default for an empty answer, else the
// answer whole without its trailing blanks.
std::string chosen_name(std::string_view answer, std::string_view DEFAULTNAME) {
  return without_trailing_blanks(is_empty_answer(answer) ? DEFAULTNAME : answer);
}

// The IOSTAT report of a failed open, a pause, and the end of the run.
[[noreturn]] void open_failed(int IOS) {
  say(fortio::ListWrite() << ">>>>> IOSTAT error" << static_cast<std::int32_t>(IOS)
                          << " opening file.");
  std::cout.flush();
  pause();
  stop(kExitError);
}

// Opens an existing file for sequential reading; returns 0 or the platform's
// error number.  A directory exists but is no file to read.
int open_existing_for_reading(const std::string& name, std::ifstream& input) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  const int status = ::fstat(fd, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
  ::close(fd);
  if (status != 0) return status;
  input.open(name);
  return input.is_open() ? 0 : (errno != 0 ? errno : EIO);
}

// The new-name prompt, asked again while the answer is empty.
std::string ask_new_name() {
  for (;;) {
    prompt(kNewNamePrompt);
    const std::string answer = read_answer();
    if (!is_empty_answer(answer)) return without_trailing_blanks(answer);
  }
}

std::string padded_name(const std::string& name) {
  std::string text = name;
  if (text.size() < static_cast<std::size_t>(FILENAME_LEN)) text.resize(FILENAME_LEN, ' ');
  return text;
}

}  // namespace

void OPENOLDFILE(std::ifstream& input, std::string_view DEFAULTNAME, std::string_view PROMPT,
                 std::string& USERFILENAME) {
  USERFILENAME.clear();
  for (;;) {
    name_prompt(PROMPT, DEFAULTNAME);
    USERFILENAME = chosen_name(read_answer(), DEFAULTNAME);
    if (file_exists(USERFILENAME)) break;
    say(">>>>>> File does not exist - please try again.");
  }
  const int IOS = open_existing_for_reading(USERFILENAME, input);
  if (IOS != 0) open_failed(IOS);
}

void OPENNEWFILERECL(int IUNIT, std::string_view DEFAULTNAME, std::string_view PROMPT,
                     [[maybe_unused]] int RECL,
                     std::string& USERFILENAME, const OutputNameGuard& refuse_name) {
  VARN_EXPECTS(RECL > 0);
  USERFILENAME.clear();
  name_prompt(PROMPT, DEFAULTNAME);
  USERFILENAME = chosen_name(read_answer(), DEFAULTNAME);

  bool invalid_reply = false;
  // An output name is taken when anything has that name, a dangling link
  // included: it is offered for replacement like any other existing name.
  fortio::Placement placement = fortio::Placement::Create;
  for (;;) {
    // The guard comes before the replace question, so that no reply can
    // delete or truncate the input file.
    if (const std::optional<std::string> refusal =
            refuse_name ? refuse_name(USERFILENAME) : std::nullopt) {
      say(*refusal);
      USERFILENAME = ask_new_name();
      invalid_reply = false;
      continue;
    }
    if (!name_taken(USERFILENAME)) break;

    if (invalid_reply) {
      say("     try again - answer R or N");
    } else {
      say_blank();
    }
    say(">>>>>> File exists - you can ;");
    say("       REPLACE it with a new version (R),");
    say("    or enter another NEW filename    (N)");
    prompt(kReplacePrompt);
    const std::string reply = read_answer();
    const char ANSWER = reply.empty() ? ' ' : reply.front();
    if (ANSWER == 'R' || ANSWER == 'r') {
      // The existing file goes when the new one takes its name, at the end
      // of a complete run: a run that fails leaves it as it was.
      say_blank();
      say(std::string("DELETED existing file : ") + padded_name(USERFILENAME));
      say_blank();
      placement = fortio::Placement::Replace;
      break;
    }
    if (ANSWER == ' ' || ANSWER == 'N' || ANSWER == 'n') {
      USERFILENAME = ask_new_name();
      invalid_reply = false;
      continue;
    }
    invalid_reply = true;
  }

  const int IOS = try_open_result_unit(IUNIT, USERFILENAME, placement);
  if (IOS != 0) open_failed(IOS);
}

}  // namespace varn::frontend
