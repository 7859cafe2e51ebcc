/* The floor for the host rows of bench/run: a plain C program that puts
   PROGRAM1's bytes on the terminal and reads one raw key, with nothing
   else in the way. Start-up, memory and waiting of build/host/PROGRAM1
   are compared with this. */
#include <string.h>
#include <termios.h>
#include <unistd.h>

enum { tail_capacity = 127 };

static const char clear_and_home[] = "\033[H\033[2J";
static const char announce[] = "NOW EXECUTING PROGRAM1 ";
static const char after_tail[] = "\r\n\r\nPRESS ANY KEY TO CONTINUE -->";
static const char closing[] = "\r\n\r\n";

static size_t append(char* out, size_t at, const char* bytes, size_t count) {
    memcpy(out + at, bytes, count);
    return at + count;
}

/* The arguments as DOS's command tail would hold them, leading blanks and
   tabs dropped. */
static size_t command_tail(int argc, char** argv, char* tail) {
    size_t length = 0;
    for (int i = 1; i < argc && length < tail_capacity; ++i) {
        if (i > 1) tail[length++] = ' ';
        for (const char* c = argv[i]; *c && length < tail_capacity; ++c) tail[length++] = *c;
    }
    size_t start = 0;
    while (start < length && (tail[start] == ' ' || tail[start] == '\t')) ++start;
    memmove(tail, tail + start, length - start);
    return length - start;
}

int main(int argc, char** argv) {
    char tail[tail_capacity];
    const size_t tail_length = command_tail(argc, argv, tail);

    struct termios found, raw;
    const int on_terminal = tcgetattr(STDIN_FILENO, &found) == 0;
    if (on_terminal) {
        raw = found;
        raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }

    char screen[sizeof clear_and_home + sizeof announce + tail_capacity + sizeof after_tail];
    size_t length = append(screen, 0, clear_and_home, sizeof clear_and_home - 1);
    length = append(screen, length, announce, sizeof announce - 1);
    length = append(screen, length, tail, tail_length);
    length = append(screen, length, after_tail, sizeof after_tail - 1);
    (void)!write(STDOUT_FILENO, screen, length);

    char key;
    (void)!read(STDIN_FILENO, &key, 1);

    (void)!write(STDOUT_FILENO, closing, sizeof closing - 1);
    if (on_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &found);
    return 0;
}
