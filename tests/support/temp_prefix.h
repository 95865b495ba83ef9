#pragma once
// Temporary folders and the Windows machine of a test (POSIX, no Qt).
//
//   TempPrefix prefix;                              // ORLIX_PREFIX is a fresh folder
//   prefix.write("C:\\Orlix.Kfg", "#NrZlaczaRS 3\n"); // <prefix>/c/Orlix.Kfg
//   std::string text = prefix.read("C:\\ProgramData\\x.kfg");
//   ASSERT_TRUE(WaitFor([&] { return done(); }, 5.0));

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// Seconds on the monotonic clock.
double monotonicSeconds();

// Polls cond until it holds or boundSeconds pass; the last look decides.
template <typename Cond> bool WaitFor(Cond cond, double boundSeconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(boundSeconds);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
}

// A file's bytes ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);
// Writes the bytes, creating the folders on the way; returns the path.
std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Sets an environment variable (or unsets it, for nullptr) and puts the old value back at
// the end; with the name alone it only puts the value back.
class ScopedEnv {
  public:
    explicit ScopedEnv(const char* name);
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_, old_;
    bool had_ = false;
};

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The Windows machine of one test: a fresh directory as ORLIX_PREFIX (the old value comes
// back at the end). Drive X: is <prefix>/x; a path without a drive is on C:.
class TempPrefix {
  public:
    TempPrefix();
    TempPrefix(const TempPrefix&) = delete;
    TempPrefix& operator=(const TempPrefix&) = delete;

    std::filesystem::path path() const { return dir_.path(); }
    // The host file a Windows path names, spelled as given: "C:\Orlix.Kfg" is <prefix>/c/Orlix.Kfg.
    std::filesystem::path host(const std::string& windowsPath) const;
    std::filesystem::path write(const std::string& windowsPath, const std::string& bytes) const;
    std::string read(const std::string& windowsPath) const;
    // Creates the folder a Windows path names; returns its host path.
    std::filesystem::path mkdir(const std::string& windowsPath) const;

  private:
    TempDir dir_;
    ScopedEnv env_;
};
