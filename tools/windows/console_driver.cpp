// Runs one program on this process's console as a person at the keyboard
// would, and writes down what it left behind. Built for Win32 and run by
// Wine inside a pseudo-terminal, where a console exists.
//
//   console-driver REPORT PROGRAM COMMAND_LINE_HEX [OPTION VALUE]...
//
// COMMAND_LINE_HEX is the raw command line, UTF-8 in hex, so that quotes,
// tabs and blanks reach the program as they are; or @FILE, a file that
// holds it as UTF-8, for a line longer than the driver's own may be. The
// options:
//   --buffer COLUMNSxROWS        the screen buffer's size
//   --window LEFT,TOP,COLUMNSxROWS  the visible window within it
//   --stdin console|nul|conout|conin-write-only|pipe:HEX|FILE
//                                standard input (console by default):
//                                conout is the screen buffer, and
//                                conin-write-only the console's input
//                                opened for writing alone; a pipe is given
//                                the bytes HEX once the prompt shows, and
//                                closed then if there are none, else once
//                                the program has ended
//   --stdout console|FILE        standard output (console by default)
//   --mode HEX                   the console's input mode at the start
//   --code-page N                the console's input and output code page
//   --ahead RECORDS              key records written before the start
//   --keys RECORDS               key records written once the prompt shows
//   --signal ctrl-c              Ctrl-C sent then to the console's processes
//                                (GenerateConsoleCtrlEvent; Wine turns a
//                                Ctrl-Break sent so into SIGQUIT, which ends
//                                a thread, so that one goes by
//                                --control-event)
//   --control-event N            control event N (0 Ctrl-C, 1 Ctrl-Break,
//                                2 close, 5 log-off, 6 shut-down) delivered
//                                then to the program alone, as Windows does:
//                                a thread of its own in CtrlRoutine
//   --close-input 1              the program's standard input closed, from
//                                outside, once the prompt shows
//   --idle-ms N                  how long to leave the program waiting
//                                before the keys, with its CPU time taken
// RECORDS are comma-separated, each +VK/SCAN/CHAR/STATE for a key going
// down or -VK/SCAN/CHAR/STATE for one coming up, in hex.
//
// The report: the exit code, the input modes before, during the wait and
// after, the screen buffer's output mode before and after, the program's
// CPU time while it was left waiting, the time from
// the keys to its end, how far a file on standard input was read, the cursor, the window, the buffer, the records left, and each
// row of the buffer as its characters and its attributes.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD prompt_timeout_ms = 10000;
constexpr DWORD exit_timeout_ms = 10000;
constexpr DWORD prompt_poll_ms = 1;

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "console-driver: %s (error %lu)\n", what, GetLastError());
    exit(2);
}

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(size_t(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), units);
    return text;
}

std::string utf8(const wchar_t* text, size_t units) {
    if (units == 0) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(units), nullptr, 0, nullptr, nullptr);
    std::string result(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(units), result.data(), bytes, nullptr, nullptr);
    return result;
}

std::string from_hex(const char* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], '\0'};
        bytes += char(strtoul(pair, nullptr, 16));
    }
    return bytes;
}

std::vector<INPUT_RECORD> records_of(const char* text) {
    std::vector<INPUT_RECORD> records;
    for (const char* at = text; *at != '\0';) {
        INPUT_RECORD record = {};
        record.EventType = KEY_EVENT;
        KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (*at != '+' && *at != '-') fail("a record starts with + or -");
        key.bKeyDown = *at++ == '+';
        key.wRepeatCount = 1;
        char* end = nullptr;
        key.wVirtualKeyCode = WORD(strtoul(at, &end, 16));
        key.wVirtualScanCode = WORD(strtoul(end + 1, &end, 16));
        key.uChar.UnicodeChar = wchar_t(strtoul(end + 1, &end, 16));
        key.dwControlKeyState = DWORD(strtoul(end + 1, &end, 16));
        records.push_back(record);
        at = *end == ',' ? end + 1 : end;
    }
    return records;
}

void write_records(HANDLE input, const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    if (!records.empty() &&
        (!WriteConsoleInputW(input, records.data(), DWORD(records.size()), &written) ||
         written != records.size()))
        fail("WriteConsoleInputW");
}

HANDLE open_inheritable(const char* name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const HANDLE handle = CreateFileW(wide(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail(name);
    return handle;
}

struct Geometry {
    COORD buffer;
    SMALL_RECT window;
};

// The screen as the driver leaves it for the program: its size, a pattern
// in every cell, and the cursor away from the top-left corner.
void prepare_screen(HANDLE screen, const Geometry* geometry) {
    if (geometry != nullptr) {
        // The window must fit the buffer at each step: shrink it first.
        SMALL_RECT corner = {0, 0, 0, 0};
        SetConsoleWindowInfo(screen, TRUE, &corner);
        if (!SetConsoleScreenBufferSize(screen, geometry->buffer)) fail("SetConsoleScreenBufferSize");
        if (!SetConsoleWindowInfo(screen, TRUE, &geometry->window)) fail("SetConsoleWindowInfo");
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) fail("GetConsoleScreenBufferInfo");
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        std::vector<CHAR_INFO> row(size_t(info.dwSize.X));
        for (SHORT x = 0; x < info.dwSize.X; ++x) {
            row[size_t(x)].Char.UnicodeChar = wchar_t('a' + (x + 2 * y) % 26);
            row[size_t(x)].Attributes = WORD(0x10 + (x + y) % 15 + 1);
        }
        SMALL_RECT area = {0, y, SHORT(info.dwSize.X - 1), y};
        if (!WriteConsoleOutputW(screen, row.data(), {info.dwSize.X, 1}, {0, 0}, &area))
            fail("WriteConsoleOutputW");
    }
    const COORD middle = {SHORT(info.srWindow.Left + 5), SHORT(info.srWindow.Top + 3)};
    SetConsoleCursorPosition(screen, middle);
}

std::string file_contents(const std::string& path) {
    std::string bytes;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t count = 0;
        while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
        fclose(file);
    }
    return bytes;
}

bool ends_with_prompt(const std::string& text) {
    return text.size() >= 3 && text.compare(text.size() - 3, 3, "-->") == 0;
}

// The prompt shows once the three cells before the cursor read "-->", or,
// with standard output in a file, once the file ends with it.
bool prompt_shown(HANDLE screen, const std::string& output_file) {
    if (!output_file.empty()) return ends_with_prompt(file_contents(output_file));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info) || info.dwCursorPosition.X < 3) return false;
    wchar_t cells[3];
    DWORD read = 0;
    const COORD from = {SHORT(info.dwCursorPosition.X - 3), info.dwCursorPosition.Y};
    return ReadConsoleOutputCharacterW(screen, cells, 3, from, &read) && read == 3 &&
           wcsncmp(cells, L"-->", 3) == 0;
}

ULONGLONG cpu_time(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    const auto value = [](const FILETIME& time) {
        return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return value(kernel) + value(user);
}

// The process's user and kernel time, in 100 ns, over a wait of wait_ms.
ULONGLONG cpu_time_during(HANDLE process, DWORD wait_ms) {
    if (wait_ms == 0) return 0;
    const ULONGLONG before = cpu_time(process);
    WaitForSingleObject(process, wait_ms);
    return cpu_time(process) - before;
}

// KERNELBASE lies at the same address in every process, so its
// CtrlRoutine, which runs a process's control handlers, is found here.
void deliver_control_event(HANDLE process, DWORD event) {
    const HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
    const FARPROC routine = kernelbase ? GetProcAddress(kernelbase, "CtrlRoutine") : nullptr;
    if (routine == nullptr) fail("no CtrlRoutine in KERNELBASE");
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0,
                                             reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
                                             reinterpret_cast<void*>(uintptr_t(event)), 0, nullptr);
    if (thread == nullptr) fail("CreateRemoteThread");
    CloseHandle(thread);
}

// A Ctrl-C sent to the console reaches every process on it, the driver too.
BOOL WINAPI ignore_control_event(DWORD) { return TRUE; }

std::string record_text(const INPUT_RECORD& record) {
    char text[64];
    if (record.EventType != KEY_EVENT) {
        snprintf(text, sizeof text, "event %x", record.EventType);
    } else {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        snprintf(text, sizeof text, "%c%x/%x/%x/%lx", key.bKeyDown ? '+' : '-', key.wVirtualKeyCode,
                 key.wVirtualScanCode, unsigned(key.uChar.UnicodeChar), key.dwControlKeyState);
    }
    return text;
}

void write_report(FILE* report, HANDLE input, HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) fail("GetConsoleScreenBufferInfo");
    fprintf(report, "cursor %d %d\n", info.dwCursorPosition.X, info.dwCursorPosition.Y);
    fprintf(report, "window %d %d %d %d\n", info.srWindow.Left, info.srWindow.Top,
            info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1);
    fprintf(report, "buffer %d %d\n", info.dwSize.X, info.dwSize.Y);
    DWORD waiting = 0;
    GetNumberOfConsoleInputEvents(input, &waiting);
    std::vector<INPUT_RECORD> left(waiting ? waiting : 1);
    DWORD read = 0;
    if (waiting != 0) ReadConsoleInputW(input, left.data(), waiting, &read);
    fprintf(report, "left %lu", read);
    for (DWORD i = 0; i != read; ++i) fprintf(report, " %s", record_text(left[i]).c_str());
    fprintf(report, "\n");
    const size_t columns = size_t(info.dwSize.X);
    std::vector<wchar_t> characters(columns);
    std::vector<WORD> attributes(columns);
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        DWORD count = 0;
        ReadConsoleOutputCharacterW(screen, characters.data(), DWORD(columns), {0, y}, &count);
        fprintf(report, "text %d %s\n", y, utf8(characters.data(), count).c_str());
        ReadConsoleOutputAttribute(screen, attributes.data(), DWORD(columns), {0, y}, &count);
        fprintf(report, "attributes %d ", y);
        for (DWORD x = 0; x != count; ++x) fprintf(report, "%02x", attributes[x] & 0xFF);
        fprintf(report, "\n");
    }
}

struct Options {
    const char* report = nullptr;
    const char* program = nullptr;
    std::wstring command_line;
    bool has_geometry = false;
    Geometry geometry = {};
    std::string stdin_from = "console";
    std::string stdout_to = "console";
    bool has_mode = false;
    DWORD mode = 0;
    UINT code_page = 0;
    std::vector<INPUT_RECORD> ahead, keys;
    std::string signal;
    int control_event = -1;
    DWORD idle_ms = 0;
    bool close_input = false;
};

Options options_of(int argc, char** argv) {
    if (argc < 4 || (argc - 4) % 2 != 0) fail("usage: console-driver REPORT PROGRAM HEX [OPTION VALUE]...");
    Options options;
    options.report = argv[1];
    options.program = argv[2];
    options.command_line =
        wide(argv[3][0] == '@' ? file_contents(argv[3] + 1) : from_hex(argv[3]));
    for (int i = 4; i < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        int left = 0, top = 0, columns = 0, rows = 0;
        if (name == "--buffer" && sscanf(value, "%dx%d", &columns, &rows) == 2) {
            options.geometry.buffer = {SHORT(columns), SHORT(rows)};
            if (!options.has_geometry) options.geometry.window = {0, 0, SHORT(columns - 1), SHORT(rows - 1)};
            options.has_geometry = true;
        } else if (name == "--window" && sscanf(value, "%d,%d,%dx%d", &left, &top, &columns, &rows) == 4) {
            options.geometry.window = {SHORT(left), SHORT(top), SHORT(left + columns - 1),
                                       SHORT(top + rows - 1)};
        } else if (name == "--stdin") {
            options.stdin_from = value;
        } else if (name == "--stdout") {
            options.stdout_to = value;
        } else if (name == "--mode") {
            options.has_mode = true;
            options.mode = DWORD(strtoul(value, nullptr, 16));
        } else if (name == "--code-page") {
            options.code_page = UINT(strtoul(value, nullptr, 10));
        } else if (name == "--ahead") {
            options.ahead = records_of(value);
        } else if (name == "--keys") {
            options.keys = records_of(value);
        } else if (name == "--signal" && std::string(value) == "ctrl-c") {
            options.signal = value;
        } else if (name == "--close-input") {
            options.close_input = atoi(value) != 0;
        } else if (name == "--idle-ms") {
            options.idle_ms = DWORD(strtoul(value, nullptr, 10));
        } else if (name == "--control-event") {
            options.control_event = atoi(value);
        } else {
            fail(("unknown option or value: " + name).c_str());
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = options_of(argc, argv);
    SetConsoleCtrlHandler(ignore_control_event, TRUE);
    const HANDLE input = open_inheritable("CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    const HANDLE screen = open_inheritable("CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    FlushConsoleInputBuffer(input);
    if (options.has_mode && !SetConsoleMode(input, options.mode)) fail("SetConsoleMode");
    if (options.code_page != 0 &&
        (!SetConsoleOutputCP(options.code_page) || !SetConsoleCP(options.code_page)))
        fail("SetConsoleOutputCP");
    DWORD mode_before = 0, mode_waiting = 0, mode_after = 0;
    GetConsoleMode(input, &mode_before);
    DWORD output_mode_before = 0, output_mode_after = 0;
    GetConsoleMode(screen, &output_mode_before);
    prepare_screen(screen, options.has_geometry ? &options.geometry : nullptr);

    HANDLE child_input = input;
    HANDLE pipe_writer = nullptr;
    std::string piped;
    if (options.stdin_from == "nul") {
        child_input = open_inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    } else if (options.stdin_from == "conout") {
        child_input = screen;
    } else if (options.stdin_from == "conin-write-only") {
        child_input = open_inheritable("CONIN$", GENERIC_WRITE, OPEN_EXISTING);
    } else if (options.stdin_from.compare(0, 5, "pipe:") == 0) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&child_input, &pipe_writer, &inherit, 0)) fail("CreatePipe");
        SetHandleInformation(pipe_writer, HANDLE_FLAG_INHERIT, 0);
        piped = from_hex(options.stdin_from.c_str() + 5);
    } else if (options.stdin_from != "console") {
        child_input = open_inheritable(options.stdin_from.c_str(), GENERIC_READ, OPEN_EXISTING);
    }
    std::string output_file;
    HANDLE child_output = screen;
    if (options.stdout_to != "console") {
        output_file = options.stdout_to;
        child_output = open_inheritable(output_file.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    }
    write_records(input, options.ahead);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = screen;
    PROCESS_INFORMATION child = {};
    std::wstring command_line = options.command_line;
    if (!CreateProcessW(wide(options.program).c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &child))
        fail("CreateProcessW");
    if (child_output != screen) CloseHandle(child_output);

    bool prompted = false;
    for (DWORD waited = 0; waited < prompt_timeout_ms; waited += prompt_poll_ms) {
        if (prompt_shown(screen, output_file)) {
            prompted = true;
            break;
        }
        if (WaitForSingleObject(child.hProcess, prompt_poll_ms) == WAIT_OBJECT_0) break;
    }
    GetConsoleMode(input, &mode_waiting);
    if (options.close_input) {
        // An inherited handle has the same value in the program.
        HANDLE closed = nullptr;
        if (!DuplicateHandle(child.hProcess, child_input, GetCurrentProcess(), &closed, 0, FALSE,
                             DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS))
            fail("DuplicateHandle");
        CloseHandle(closed);
    }
    const ULONGLONG idle_cpu = cpu_time_during(child.hProcess, options.idle_ms);
    LARGE_INTEGER frequency, keys_sent, child_ended;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&keys_sent);
    write_records(input, options.keys);
    if (options.signal == "ctrl-c") GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    if (options.control_event >= 0) deliver_control_event(child.hProcess, DWORD(options.control_event));
    if (pipe_writer != nullptr) {
        DWORD written = 0;
        if (!piped.empty() && !WriteFile(pipe_writer, piped.data(), DWORD(piped.size()), &written, nullptr))
            fail("WriteFile to the pipe");
        if (piped.empty()) CloseHandle(pipe_writer);
    }

    const bool ended = WaitForSingleObject(child.hProcess, exit_timeout_ms) == WAIT_OBJECT_0;
    QueryPerformanceCounter(&child_ended);
    if (pipe_writer != nullptr && !piped.empty()) CloseHandle(pipe_writer);
    DWORD exit_code = 0;
    if (!ended) TerminateProcess(child.hProcess, 255);
    GetExitCodeProcess(child.hProcess, &exit_code);
    GetConsoleMode(input, &mode_after);
    GetConsoleMode(screen, &output_mode_after);

    FILE* report = fopen(options.report, "wb");
    if (report == nullptr) fail("cannot write the report");
    fprintf(report, "prompted %d\n", prompted ? 1 : 0);
    if (ended) fprintf(report, "exit %lu\n", exit_code);
    else fprintf(report, "exit none\n");
    fprintf(report, "modes %lx %lx %lx\n", mode_before, mode_waiting, mode_after);
    fprintf(report, "output_modes %lx %lx\n", output_mode_before, output_mode_after);
    fprintf(report, "idle %lu ms cpu %llu us\n", options.idle_ms, idle_cpu / 10);
    fprintf(report, "key_to_end %lld us\n",
            (child_ended.QuadPart - keys_sent.QuadPart) * 1000000 / frequency.QuadPart);
    // The file's position is shared with the program's handle: what it read.
    if (child_input != input && child_input != screen && options.stdin_from != "nul" &&
        options.stdin_from != "conin-write-only" && pipe_writer == nullptr)
        fprintf(report, "input_position %lu\n", SetFilePointer(child_input, 0, nullptr, FILE_CURRENT));
    write_report(report, input, screen);
    fclose(report);
    return 0;
}
