// The console keeps its own idea of the cursor, so that wrapping and
// scrolling follow the DOS screen rules rather than a terminal's pending-wrap
// habits: a character in the last column moves the cursor to the next row.
#include "console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <initializer_list>

#include "format.h"
#include "host_file.h"

namespace frame {
namespace {

constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 25;
constexpr int kBreakStatus = 255;

struct ConsoleState {
  int fd = -1;  // the terminal, or -1 for plain lines on stderr
  int columns = kDefaultColumns;
  int rows = kDefaultRows;
  int column = 1;
  int row = 1;
};

ConsoleState console;
volatile std::sig_atomic_t breakPending = 0;

// A first break waits for the next console write; a second one before that is
// taken as the operating system's own break and ends the program at once.
void onBreak(int) {
  if (breakPending != 0) {
    pushAllWriteBehind();
    ::_exit(kBreakStatus);
  }
  breakPending = 1;
}

// Collects console bytes so that each console write reaches the display in few writes.
struct Output {
  char bytes[512];
  std::uint32_t size = 0;
};

void send(Output& out) {
  const int fd = console.fd >= 0 ? console.fd : STDERR_FILENO;
  // The display is no file of the program's: an error here is not a failure.
  (void)writeFully(fd, reinterpret_cast<const std::uint8_t*>(out.bytes), out.size);
  out.size = 0;
}

void put(Output& out, char c) {
  if (out.size == sizeof out.bytes) send(out);
  out.bytes[out.size++] = c;
}

void putText(Output& out, std::string_view text) {
  for (const char c : text) put(out, c);
}

void putNumber(Output& out, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) put(out, digits[--n]);
}

void newRow(Output& out) {
  put(out, static_cast<char>(kCarriageReturn));
  put(out, static_cast<char>(kLineFeed));
  console.column = 1;
  if (console.row < console.rows) ++console.row;
}

void showPieces(Output& out, std::string_view first, std::string_view second, std::string_view third) {
  for (const std::string_view text : {first, second, third}) {
    for (const char c : text) {
      put(out, c);
      if (console.fd >= 0 && ++console.column > console.columns) newRow(out);
    }
  }
  if (console.fd >= 0) {
    newRow(out);
  } else {
    put(out, static_cast<char>(kLineFeed));
  }
}

void actOnBreak() {
  if (breakPending == 0) return;
  if (console.fd >= 0) ::tcflush(console.fd, TCIFLUSH);
  Output out;
  showPieces(out, "^C", {}, {});
  send(out);
  ::_exit(kBreakStatus);
}

}  // namespace

void prepareConsole() {
  console = ConsoleState{};
  console.fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (console.fd >= 0) {
    winsize size{};
    if (::ioctl(console.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      console.columns = size.ws_col;
      console.rows = size.ws_row;
    }
  }
  struct sigaction action{};
  action.sa_handler = onBreak;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep a break from turning into a failed read or write.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  // A console pipe whose reader has gone, or a file grown to the size limit,
  // must fail the one write that meets it (EPIPE, EFBIG) like any device error,
  // instead of ending the program by a signal before the stop can speak.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void clearScreen() {
  if (console.fd < 0) return;
  Output out;
  putText(out, "\x1b[2J\x1b[H");
  send(out);
  console.column = 1;
  console.row = 1;
}

void moveCursor(int column, int row) {
  if (console.fd < 0) return;
  if (column < 1 || column > console.columns || row < 1 || row > console.rows) return;
  Output out;
  putText(out, "\x1b[");
  putNumber(out, row);
  put(out, ';');
  putNumber(out, column);
  put(out, 'H');
  send(out);
  console.column = column;
  console.row = row;
}

void writeLine(std::string_view first, std::string_view second, std::string_view third) {
  Output out;
  showPieces(out, first, second, third);
  send(out);
  actOnBreak();
}

}  // namespace frame
