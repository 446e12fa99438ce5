// Shared pieces of the launcher's in-process tests: the interpreter, the
// program's resources under a test instance handle, temporary files and the
// display transcript.
#ifndef KESTRUNE_TESTS_LAUNCHER_SUPPORT_H
#define KESTRUNE_TESTS_LAUNCHER_SUPPORT_H

#include "launcher/kestrune.h"

#include "host/answers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

extern "C" const unsigned char host_program_resources[];
extern "C" const size_t host_program_resources_size;

// An instance handle with the top bit set, so sys.hinst shows the signed
// reading of its 32 bits.
const HINSTANCE test_instance = 0xC0DE0000u;

inline void register_program_resources()
{
    ASSERT_TRUE(host_register_resources(test_instance, host_program_resources, host_program_resources_size));
}

// A folder of its own for each test, removed afterwards.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        register_program_resources();
        char path[] = "/tmp/kestrune-launcher-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        folder = path;
        transcript = folder + "/transcript";
        setenv("KESTRUNE_TRANSCRIPT", transcript.c_str(), 1);
        host_display_set_answers(nullptr);
        program_instance = test_instance;
    }
    void TearDown() override
    {
        unsetenv("KESTRUNE_TRANSCRIPT");
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string write_file(const std::string &name, const std::string &text)
    {
        std::string path = folder + "/" + name;
        std::ofstream out(path);
        out << text;
        return path;
    }
    std::string last_record()
    {
        std::ifstream in(transcript);
        std::string line, last;
        while (std::getline(in, line))
            last = line;
        return last;
    }
    // The JSON string value that follows the last of `markers`, each found
    // after the one before it; unescaped.
    static std::string json_text(const std::string &record, std::initializer_list<const char *> markers)
    {
        size_t at = 0;
        for (const char *m : markers) {
            at = record.find(m, at);
            if (at == std::string::npos)
                return std::string("<missing ") + m + ">";
            at += std::strlen(m);
        }
        std::string out;
        for (size_t i = at; i < record.size() && record[i] != '"'; i++) {
            if (record[i] == '\\' && i + 1 < record.size()) {
                char c = record[++i];
                out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                out += record[i];
            }
        }
        return out;
    }
    // The error report's text as shown.
    std::string shown_report()
    {
        return json_text(last_record(), {"\"shown\":", "{\"id\":1001,", "\"text\":\""});
    }
    std::string folder;
    std::string transcript;
};

#endif
