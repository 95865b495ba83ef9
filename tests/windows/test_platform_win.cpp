// The platform's Windows side, built for Windows and run under Wine: files and paths are the
// machine's own, the clock and the waits, the real Windows version, serial ports that are
// missing, and TCP connections over Winsock against a server in this process.

#include "platform/append_file.h"
#include "platform/files.h"
#include "platform/rs232.h"
#include "platform/tcp.h"
#include "platform/utility.h"
#include "platform/wait_hook.h"
#include "platform/winpath.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
// files.h names two services as Win32 does; here they are the platform's.
#undef DeleteFile

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A fresh folder under the Windows temporary folder, removed at the end.
class TempFolder {
  public:
    // The name joins the process id with a per-process counter, so concurrent test processes and
    // successive folders in one process never share a path.
    TempFolder() {
        path_ =
            (fs::temp_directory_path() / ("orlix-test-" + std::to_string(GetCurrentProcessId()) +
                                          "-" + std::to_string(counter_++)))
                .string();
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // Errors are swallowed so the destructor cannot throw when something under the folder
        // cannot be removed.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Joins with a backslash, the Windows separator, so paths passed to the platform are native.
    std::string file(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }

  private:
    // The counter is shared by every TempFolder in the process and is not atomic, so folders are
    // made from one thread.
    static inline int counter_ = 0;
    std::string path_;
};

// Binary mode returns the bytes as stored, CR LF included; a missing file gives an empty string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, before the test opens the file
    // itself.
    std::ofstream(path, std::ios::binary) << bytes;
}

// ---- files -------------------------------------------------------------------------------

TEST(WindowsFiles, LinesAreWrittenWithCrLfAndReadWithEitherEnd) {
    TempFolder dir;
    const std::string path = dir.file("lines.txt");
    int h = CVI_OpenFile(path.c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII);
    ASSERT_GE(h, 0);
    // Five bytes are reported for "one" because WriteLine adds CR LF.
    EXPECT_EQ(WriteLine(h, "one", 3), 5);
    // The count is 3 + 1 + 5 + 1 + 1 = 11: the LF is not expanded and the 0x1A byte does not end
    // the file.
    EXPECT_EQ(WriteFile(h, "two\nthree\x1a\xb0", 11), 11); // no byte is translated
    EXPECT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(Bytes(path), std::string("one\r\ntwo\nthree\x1a\xb0"));

    h = CVI_OpenFile(path.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    ASSERT_GE(h, 0);
    char line[16];
    // ReadLine removes the CR LF or lone LF and returns the characters kept.
    EXPECT_EQ(ReadLine(h, line, 15), 3);
    EXPECT_STREQ(line, "one");
    EXPECT_EQ(ReadLine(h, line, 15), 3);
    EXPECT_STREQ(line, "two");
    EXPECT_EQ(ReadLine(h, line, 15), 7);
    EXPECT_STREQ(line, "three\x1a\xb0");
    // After the last line, -2 marks the end of the file.
    EXPECT_EQ(ReadLine(h, line, 15), -2);
    EXPECT_EQ(CVI_CloseFile(h), 0);
}

TEST(WindowsFiles, OpenModesAppendTruncateAndRefuseAFolder) {
    TempFolder dir;
    const std::string path = dir.file("f.bin");
    Put(path, "abc");
    int h = CVI_OpenFile(path.c_str(), VAL_WRITE_ONLY, VAL_APPEND, VAL_BINARY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(WriteFile(h, "de", 2), 2);
    EXPECT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(Bytes(path), "abcde");
    // Opening read-write with VAL_TRUNCATE empties the file, even though nothing is written.
    h = CVI_OpenFile(path.c_str(), VAL_READ_WRITE, VAL_TRUNCATE, VAL_BINARY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(Bytes(path), "");

    // Folders, a file under a missing folder, and the NUL device are all refused with -1.
    EXPECT_EQ(CVI_OpenFile(dir.path().c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY), -1);
    EXPECT_EQ(CVI_OpenFile(dir.path().c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_BINARY), -1);
    EXPECT_EQ(CVI_OpenFile(dir.file("none\\x.txt").c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, 0), -1);
    EXPECT_EQ(CVI_OpenFile("NUL", VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY), -1); // a device
}

TEST(WindowsFiles, InfoRenameDeleteAndFolders) {
    TempFolder dir;
    const std::string a = dir.file("a.txt"), b = dir.file("b.txt");
    Put(a, "12345");
    Put(b, "old");
    long size = -1;
    // GetFileInfo returns 1 with the size for an existing file; for a missing one it returns 0 and
    // sets the size to 0.
    EXPECT_EQ(GetFileInfo(a.c_str(), &size), 1);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(FileExists(dir.file("A.TXT").c_str(), &size), 1); // names match without case
    // RenameFile overwrites an existing target.
    EXPECT_EQ(RenameFile(a.c_str(), b.c_str()), 0);             // replaces b
    EXPECT_EQ(Bytes(b), "12345");
    EXPECT_EQ(GetFileInfo(a.c_str(), &size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(DeleteFile(b.c_str()), 0);
    // A second delete of the same file fails with -1, as does making a folder that exists.
    EXPECT_EQ(DeleteFile(b.c_str()), -1);
    EXPECT_EQ(MakeDir(dir.file("sub").c_str()), 0);
    EXPECT_EQ(MakeDir(dir.file("sub").c_str()), -1);
    EXPECT_TRUE(fs::is_directory(dir.file("sub")));
}

// ReplaceFileContents removes this file's leftover temporaries, named
// ".<name>.<number>.<hex>.tmp", and leaves another file's temporaries in place.
TEST(WindowsFiles, ReplaceLeavesNoTemporaryAndRemovesThoseOfDeadWriters) {
    TempFolder dir;
    const std::string path = dir.file("cfg.kfg");
    Put(path, "old");
    // A writer that died (no process has this number: Windows' numbers are multiples of 4).
    const std::string stale = dir.file(".cfg.kfg.4294967.0123456789abcdef.tmp");
    Put(stale, "half");
    const std::string other = dir.file(".other.kfg.4294967.0123456789abcdef.tmp");
    Put(other, "x");
    EXPECT_EQ(ReplaceFileContents(path.c_str(), "new\r\n", 5), 0);
    EXPECT_EQ(Bytes(path), "new\r\n");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other)); // not a temporary of this file
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        files += e.is_regular_file();
    // Two files remain, cfg.kfg and the other file's temporary, so the replace left none of its
    // own behind.
    EXPECT_EQ(files, 2);

    std::string content;
    EXPECT_EQ(ReadFileContents(path.c_str(), &content, 100), 0);
    EXPECT_EQ(content, "new\r\n");
    // The content is 5 bytes, over the limit of 4, so the read fails instead of truncating.
    EXPECT_EQ(ReadFileContents(path.c_str(), &content, 4), -1); // larger than allowed
    EXPECT_EQ(ReplaceFileContents(dir.file("no\\such\\f").c_str(), "x", 1), -1);
}

TEST(WindowsFiles, AnAppendFileLosesOnlyALineCutShort) {
    TempFolder dir;
    const std::string path = dir.file("log.csv");
    Put(path, "a,1\nb,2\nc,");
    long size = -1;
    int h = OpenAppendFile(path.c_str(), &size);
    ASSERT_GE(h, 0);
    // 8 is the length of "a,1\nb,2\n": the unfinished "c," is dropped, and the next append starts
    // where it began.
    EXPECT_EQ(size, 8);
    EXPECT_EQ(AppendToFile(h, "d,4\n", 4), 0);
    // SyncAppendFile is called before CloseAppendFile.
    EXPECT_EQ(SyncAppendFile(h), 0);
    EXPECT_EQ(CloseAppendFile(h), 0);
    EXPECT_EQ(Bytes(path), "a,1\nb,2\nd,4\n");
    EXPECT_EQ(OpenAppendFile(dir.path().c_str(), &size), -1); // a folder
}

// ---- paths -------------------------------------------------------------------------------

TEST(WindowsPaths, ThePathsAreTheMachinesOwn) {
    char out[300];
    EXPECT_EQ(MapWindowsPath("C:\\Orlix.Kfg", out, sizeof out), 0);
    EXPECT_STREQ(out, "C:\\Orlix.Kfg");
    // A 5-byte buffer cannot hold the path and its terminator, so -1 is returned.
    EXPECT_EQ(MapWindowsPath("C:\\Orlix.Kfg", out, 5), -1);
    EXPECT_EQ(GetPrefixDir(out, sizeof out), 0);
    EXPECT_STREQ(out, "C:\\");
    // Ports map to the \\.\COMn device form, which also covers numbers above 9, as 12 shows; port
    // 0 is refused.
    EXPECT_EQ(MapComPort(3, out, sizeof out), 0);
    EXPECT_STREQ(out, "\\\\.\\COM3");
    EXPECT_EQ(MapComPort(12, out, sizeof out), 0);
    EXPECT_STREQ(out, "\\\\.\\COM12");
    EXPECT_EQ(MapComPort(0, out, sizeof out), -1);
    // An ORLIX_COM<n> variable overrides the device for port n.
    _putenv_s("ORLIX_COM7", "\\\\.\\COM9");
    EXPECT_EQ(MapComPort(7, out, sizeof out), 0);
    EXPECT_STREQ(out, "\\\\.\\COM9");
    // Emptied so the override does not reach later tests.
    _putenv_s("ORLIX_COM7", "");
}

TEST(WindowsPaths, TheProgramsFolderHoldsTheProgram) {
    char dir[MAX_PATHNAME_LEN], full[MAX_PATHNAME_LEN];
    // GetProjectDir must equal the folder of the running executable.
    ASSERT_EQ(GetProjectDir(dir), 0);
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    EXPECT_EQ(fs::path(dir), fs::path(exe).parent_path());
    const std::string name = fs::path(exe).filename().string();
    EXPECT_EQ(GetFullPathFromProject(name.c_str(), full), 0);
    EXPECT_EQ(fs::path(full), fs::path(exe));
    // A name that does not exist in the program's folder gives -1.
    EXPECT_EQ(GetFullPathFromProject("no-such-file.uir", full), -1);
    // The working folder is saved and restored so later tests keep theirs.
    char cwd[MAX_PATHNAME_LEN];
    ASSERT_EQ(GetDir(cwd), 0);
    EXPECT_EQ(SetDir(dir), 0);
    EXPECT_EQ(SetDir("Q:\\no\\such\\folder"), -1);
    EXPECT_EQ(SetDir(cwd), 0);
}

// ---- time and the system -----------------------------------------------------------------

TEST(WindowsTime, ClocksAndDelays) {
    const double wall = WallClock();
    // WallClock counts seconds since the epoch as a double, within 2 s of time().
    EXPECT_NEAR(wall, static_cast<double>(std::time(nullptr)), 2.0);
    LocalTimeParts parts;
    ASSERT_EQ(GetLocalTimeParts(wall, &parts), 0);
    const std::time_t now = static_cast<std::time_t>(wall);
    std::tm local{};
    localtime_s(&local, &now);
    EXPECT_EQ(parts.year, local.tm_year + 1900);
    EXPECT_EQ(parts.hour, local.tm_hour);
    EXPECT_EQ(parts.second, local.tm_sec);
    // NaN cannot be split into parts and gives -1.
    EXPECT_EQ(GetLocalTimeParts(0.0 / 0.0, &parts), -1);

    const double start = Timer();
    Delay(0.05);
    EXPECT_GE(Timer() - start, 0.05);
    // DateStr is 10 characters and TimeStr is 8.
    EXPECT_EQ(std::strlen(DateStr()), 10u);
    EXPECT_EQ(std::strlen(TimeStr()), 8u);
}

// The version is what Windows says, whatever the program's manifest claims.
TEST(WindowsSystem, TheVersionIsTheRealOne) {
    // minor starts at -1 so a call that never writes it fails the comparison.
    int major = 0, minor = -1;
    ASSERT_EQ(GetWinOSVersion(&major, &minor), 0);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    using Fn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // RtlGetVersion is looked up in ntdll at run time as the reference. The cast through void*
    // converts the returned procedure pointer to the function type.
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(fn, nullptr);
    fn(&info);
    EXPECT_EQ(major, static_cast<int>(info.dwMajorVersion));
    EXPECT_EQ(minor, static_cast<int>(info.dwMinorVersion));
    EXPECT_GE(major, 5);
}

// ---- serial ports ------------------------------------------------------------------------

TEST(WindowsSerial, MissingPortsAndBadArgumentsGiveTheirCodes) {
    // Port 0 is a bad number, and baud 12345 or 9 data bits are bad parameters. A nonexistent port
    // 200 cannot open, and ReturnRS232Err repeats that last error.
    EXPECT_EQ(OpenComConfig(0, "", 38400, 0, 8, 1, 1024, 1024), RS232_BAD_PORT_NUMBER);
    EXPECT_EQ(OpenComConfig(3, "", 12345, 0, 8, 1, 1024, 1024), RS232_BAD_PARAMETER);
    EXPECT_EQ(OpenComConfig(3, "", 38400, 0, 9, 1, 1024, 1024), RS232_BAD_PARAMETER);
    EXPECT_EQ(OpenComConfig(200, "", 38400, 0, 8, 1, 1024, 1024), RS232_CANNOT_OPEN);
    EXPECT_EQ(ReturnRS232Err(), RS232_CANNOT_OPEN);
    // Each operation on a port that was never opened reports RS232_PORT_NOT_OPEN.
    EXPECT_EQ(ComWrt(200, "x", 1), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(ComRdByte(200), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(CloseCom(200), RS232_PORT_NOT_OPEN);
    char name[16] = "x";
    // With no holder found, the name is emptied and 0 is returned.
    EXPECT_EQ(ComPortHolder(name, sizeof name), 0);
    EXPECT_STREQ(name, "");
}

// ---- TCP ---------------------------------------------------------------------------------

// A one-connection server on 127.0.0.1 that answers each message with reply(message).
class LoopbackServer {
  public:
    // Binding port 0 of a zeroed address lets the system pick a free port, which getsockname reads
    // back.
    LoopbackServer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // A backlog of 1 is enough for the single client.
        listen(listener_, 1);
        int len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackServer() {
        // The thread is joined first, so its use of listener_ ends before the socket is closed.
        if (thread_.joinable()) thread_.join();
        closesocket(listener_);
    }
    unsigned port() const { return port_; }
    // Accepts one connection; answers each chunk received with its bytes reversed, then
    // closes after `answers` answers.
    void serve(int answers) {
        // The thread captures this, so the server must outlive it; the destructor's join
        // guarantees that.
        thread_ = std::thread([this, answers] {
            SOCKET s = accept(listener_, nullptr, nullptr);
            char buf[256];
            for (int i = 0; i < answers; ++i) {
                int n = recv(s, buf, sizeof buf, 0);
                // A result of 0 or less means the client closed or the receive failed, and serving
                // stops.
                if (n <= 0) break;
                std::string back(buf, static_cast<size_t>(n));
                back.assign(back.rbegin(), back.rend());
                send(s, back.data(), static_cast<int>(back.size()), 0);
            }
            // A shutdown before the close lets the client see the end of the stream, which it
            // reports as a disconnect.
            shutdown(s, SD_BOTH);
            closesocket(s);
        });
    }

  private:
    SOCKET listener_;
    unsigned port_ = 0;
    std::thread thread_;
};

struct Events {
    int data = 0, disconnect = 0;
};

// data is the Events pointer passed at connect: TCP_DATAREADY counts as data and every other type
// as a disconnect.
int OnEvent(unsigned, int type, int, void* data) {
    auto* e = static_cast<Events*>(data);
    (type == TCP_DATAREADY ? e->data : e->disconnect)++;
    return 0;
}

// Atomic because the wait hook may run on a thread other than the one reading the count.
std::atomic<int> g_hookCalls{0};
void CountHook() {
    ++g_hookCalls;
}

TEST(WindowsTcp, ExchangeEventsTimeOutAndDisconnect) {
    LoopbackServer server;
    server.serve(1);
    Events events;
    unsigned h = 0;
    ASSERT_EQ(ConnectToTCPServer(&h, server.port(), "127.0.0.1", OnEvent, &events, 2000), 0);
    // The server reverses "b0003abc" into "cba3000b", read below as 3 bytes and then 5.
    EXPECT_EQ(ClientTCPWrite(h, "b0003abc", 8, 1000), 8);
    EXPECT_EQ(WaitForTCPEvents(10.0), 1);
    EXPECT_EQ(events.data, 1);
    char buf[16] = {};
    // The second read takes the remaining 5 bytes from the same receive.
    EXPECT_EQ(ClientTCPRead(h, buf, 3, 1000), 3); // served from the one receive
    EXPECT_EQ(std::string(buf, 3), "cba");
    EXPECT_EQ(ClientTCPRead(h, buf, 16, 1000), 5);
    EXPECT_EQ(std::string(buf, 5), "3000b");
    // The server has closed: the disconnect is told once.
    EXPECT_TRUE([&] {
        for (int i = 0; i < 100 && events.disconnect == 0; ++i)
            WaitForTCPEvents(0.1);
        return events.disconnect == 1;
    }());
    EXPECT_EQ(ProcessTCPEvents(), 0);
    EXPECT_EQ(DisconnectFromTCPServer(h), 0);
    // The handle is released by the first disconnect, so the second reports TCP_BAD_HANDLE.
    EXPECT_EQ(DisconnectFromTCPServer(h), TCP_BAD_HANDLE);
}

TEST(WindowsTcp, AReadWaitsItsTimeOutCallingTheHook) {
    LoopbackServer server;
    // serve(0) accepts and closes at once.
    server.serve(0);
    unsigned h = 0;
    ASSERT_EQ(ConnectToTCPServer(&h, server.port(), "127.0.0.1", nullptr, nullptr, 2000), 0);
    char buf[4];
    // Before the server closes, nothing comes: the read ends at its time-out.
    g_hookCalls = 0;
    // SetWaitHook returns the previous hook, which is put back after the read.
    WaitHook old = SetWaitHook(CountHook);
    // quiet never calls serve, so its connection completes in the listen backlog but never
    // receives data or a close.
    LoopbackServer quiet;
    unsigned q = 0;
    ASSERT_EQ(ConnectToTCPServer(&q, quiet.port(), "127.0.0.1", nullptr, nullptr, 2000), 0);
    const double start = Timer();
    EXPECT_EQ(ClientTCPRead(q, buf, sizeof buf, 300), TCP_TIMEOUT);
    EXPECT_GE(Timer() - start, 0.3);
    SetWaitHook(old);
    // A 300 ms wait that called the hook at least 3 times shows the read pumps the hook while it
    // waits.
    EXPECT_GE(g_hookCalls.load(), 3);
    EXPECT_EQ(DisconnectFromTCPServer(q), 0);
    EXPECT_EQ(DisconnectFromTCPServer(h), 0);
}

TEST(WindowsTcp, ConnectFailuresGiveTheirCodes) {
    LoopbackServer server;
    const unsigned port = server.port();
    unsigned h = 0;
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    // The probe only finds a free port; once it is closed, nothing listens there.
    const unsigned unused = ntohs(a.sin_port);
    closesocket(probe); // bound, never listening: a connect is refused
    EXPECT_EQ(ConnectToTCPServer(&h, unused, "127.0.0.1", nullptr, nullptr, 3000),
              TCP_CANNOT_CONNECT);
    // An empty host name gives TCP_UNKNOWN_ERROR, while a name under .invalid, which never
    // resolves, gives TCP_HOST_NOT_FOUND.
    EXPECT_EQ(ConnectToTCPServer(&h, port, "", nullptr, nullptr, 1000), TCP_UNKNOWN_ERROR);
    EXPECT_EQ(ConnectToTCPServer(&h, port, "no-such-host.invalid", nullptr, nullptr, 1000),
              TCP_HOST_NOT_FOUND);
    // Handle 99 was never issued, so the call fails on the handle before the null buffer matters.
    EXPECT_EQ(ClientTCPRead(99, nullptr, 0, 0), TCP_BAD_HANDLE);
}

} // namespace
