#pragma once

// A test fixture that runs the built sample host in a folder of its own, which it removes afterwards.

#include <gtest/gtest.h>

#include <gdal.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Testing {

class SampleHostRun : public testing::Test {
protected:
    struct Outcome {
        int status = -1;
        std::string err;
    };

    static void SetUpTestSuite() { GDALAllRegister(); }

    void SetUp() override
    {
        char pattern[] = "/tmp/sample-host-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    /// Runs the sample host with `arguments`, each quoted for the shell; standard output goes to `out`, dropped
    /// by default.
    Outcome run(const std::vector<std::string>& arguments, const std::filesystem::path& out = "/dev/null")
    {
        std::string command = "'" SAMPLE_HOST_FILE "'";
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        command += " >'" + out.string() + "' 2>'" + (dir_ / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(dir_ / "stderr")};
    }

    static std::string readText(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
};

} // namespace Testing
