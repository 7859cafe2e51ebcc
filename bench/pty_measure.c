/* Runs one program under a new pseudo-terminal (80 columns, 25 rows) and
   times it as a user would see it: start to prompt, the cost of waiting,
   and a key's arrival to the program's end.

     pty-measure start PROGRAM [ARG...]
       start_to_prompt_ns=N max_rss_kb=K exit=E
     pty-measure wait MILLISECONDS PROGRAM [ARG...]
       wait_ns=N wait_cpu_ns=C key_to_end_ns=D max_rss_kb=K exit=E

   The clock starts just before the fork; the prompt counts as shown when
   its last byte can be read from the terminal. The waiting program's CPU
   time (user and system) is read from its CPU clock at both ends of the
   wait. A key is one byte typed on the terminal; the program has ended
   when its pidfd becomes readable. Every phase gives up after 5 s. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const char prompt[] = "PRESS ANY KEY TO CONTINUE -->";
static const char key = 'x';
enum { phase_timeout_ms = 5000 };

struct child {
    pid_t pid;
    int terminal;   /* the pseudo-terminal's master side */
    int ended;      /* pidfd: readable once the child has ended */
};

static int64_t monotonic_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static int64_t cpu_ns(clockid_t clock) {
    struct timespec used;
    if (clock_gettime(clock, &used) != 0) return -1;
    return (int64_t)used.tv_sec * 1000000000 + used.tv_nsec;
}

static int remaining_ms(int64_t deadline_ns) {
    const int64_t left = deadline_ns - monotonic_ns();
    return left <= 0 ? 0 : (int)(left / 1000000) + 1;
}

static _Noreturn void give_up(const struct child* child, const char* what) {
    fprintf(stderr, "pty-measure: %s\n", what);
    if (child) kill(child->pid, SIGKILL);
    exit(1);
}

static struct child start_child(char** argv) {
    struct winsize size = {.ws_row = 25, .ws_col = 80};
    struct child child;
    child.pid = forkpty(&child.terminal, NULL, NULL, &size);
    if (child.pid < 0) give_up(NULL, "forkpty failed");
    if (child.pid == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    child.ended = (int)syscall(SYS_pidfd_open, child.pid, 0);
    if (child.ended < 0) give_up(&child, "pidfd_open failed (Linux 5.3 or later needed)");
    return child;
}

/* Reads the terminal until the prompt has appeared. */
static void read_to_prompt(const struct child* child) {
    const size_t prompt_bytes = sizeof prompt - 1;
    char seen[4096];
    size_t kept = 0;
    const int64_t deadline = monotonic_ns() + (int64_t)phase_timeout_ms * 1000000;
    for (;;) {
        struct pollfd ready = {.fd = child->terminal, .events = POLLIN};
        if (poll(&ready, 1, remaining_ms(deadline)) <= 0) give_up(child, "no prompt");
        const ssize_t got = read(child->terminal, seen + kept, sizeof seen - kept);
        if (got <= 0) give_up(child, "terminal closed before the prompt");
        kept += (size_t)got;
        if (memmem(seen, kept, prompt, prompt_bytes)) return;
        /* Keep only a tail that could still begin the prompt. */
        if (kept >= prompt_bytes) {
            memmove(seen, seen + kept - (prompt_bytes - 1), prompt_bytes - 1);
            kept = prompt_bytes - 1;
        }
    }
}

/* Drains the terminal until the child has ended; returns when it did. */
static int64_t wait_for_end(const struct child* child) {
    const int64_t deadline = monotonic_ns() + (int64_t)phase_timeout_ms * 1000000;
    struct pollfd watched[2] = {{.fd = child->ended, .events = POLLIN},
                                {.fd = child->terminal, .events = POLLIN}};
    for (;;) {
        if (poll(watched, 2, remaining_ms(deadline)) <= 0) give_up(child, "no end after the key");
        if (watched[0].revents) return monotonic_ns();
        if (watched[1].revents) {
            char drained[256];
            if (read(child->terminal, drained, sizeof drained) <= 0) watched[1].fd = -1;
        }
    }
}

static void type_key(const struct child* child) {
    if (write(child->terminal, &key, 1) != 1) give_up(child, "cannot type on the terminal");
}

static void print_outcome(const struct child* child) {
    int status;
    struct rusage used;
    if (wait4(child->pid, &status, 0, &used) != child->pid) give_up(NULL, "wait4 failed");
    printf(" max_rss_kb=%ld", used.ru_maxrss);
    if (WIFEXITED(status)) printf(" exit=%d\n", WEXITSTATUS(status));
    else printf(" exit=signal%d\n", WTERMSIG(status));
}

static int measure_start(char** argv) {
    const int64_t started = monotonic_ns();
    const struct child child = start_child(argv);
    read_to_prompt(&child);
    const int64_t prompted = monotonic_ns();
    type_key(&child);
    wait_for_end(&child);
    printf("start_to_prompt_ns=%lld", (long long)(prompted - started));
    print_outcome(&child);
    return 0;
}

static int measure_wait(int wait_ms, char** argv) {
    const struct child child = start_child(argv);
    clockid_t child_cpu;
    if (clock_getcpuclockid(child.pid, &child_cpu) != 0) give_up(&child, "no CPU clock for the child");
    read_to_prompt(&child);
    const int64_t cpu_before = cpu_ns(child_cpu);
    const int64_t wait_started = monotonic_ns();
    const struct timespec wait = {.tv_sec = wait_ms / 1000, .tv_nsec = (long)(wait_ms % 1000) * 1000000};
    while (nanosleep(&wait, NULL) != 0 && errno == EINTR) {
    }
    const int64_t cpu_after = cpu_ns(child_cpu);
    const int64_t key_typed = monotonic_ns();
    if (cpu_before < 0 || cpu_after < 0) give_up(&child, "the child's CPU clock failed");
    type_key(&child);
    const int64_t ended = wait_for_end(&child);
    printf("wait_ns=%lld wait_cpu_ns=%lld key_to_end_ns=%lld", (long long)(key_typed - wait_started),
           (long long)(cpu_after - cpu_before), (long long)(ended - key_typed));
    print_outcome(&child);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "start") == 0) return measure_start(argv + 2);
    if (argc >= 4 && strcmp(argv[1], "wait") == 0) return measure_wait(atoi(argv[2]), argv + 3);
    fprintf(stderr, "usage: pty-measure start PROGRAM [ARG...]\n"
                    "       pty-measure wait MILLISECONDS PROGRAM [ARG...]\n");
    return 2;
}
