/*
 * Round-trips random bytes through a file stream, then checks the messages thrown when opening or
 * reading fails. Exceptions arrive as pointers, so each handler reads the text first and then
 * calls Release. Each test works in its own temporary directory.
 */
#include <mur/MurException.h>
#include <mur/MurIoFileStream.h>

#include "support/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::wstring wide(const std::string& text)
{
    // Widens byte by byte without decoding, so paths need to be plain ASCII.
    return std::wstring(text.begin(), text.end());
}

// The message of what `Create` throws, or empty when it opens.
std::wstring openFailure(const std::wstring& path, const wchar_t* mode)
{
    try {
        MurIoFileStream::Create(path.c_str(), mode)->Release();
    } catch (MurException* exception) {
        // Copied before Release, so the returned text does not depend on the exception's lifetime.
        std::wstring text = exception->GetMessage();
        exception->Release();
        return text;
    }
    return {};
}

} // namespace

TEST(MurIoFileStream, WritesAndReadsBack)
{
    Testing::TempDir dir;
    const std::wstring path = wide(dir.file("a.bin"));
    const Testing::Bytes data = Testing::randomBytes(70000);
    {
        MurPtr<MurIoFileStream> out(MurIoFileStream::Create(path.c_str(), L"w"));
        out->Write(data.data(), static_cast<long>(data.size()));
        out->Close();
        // A second Close must be harmless.
        out->Close();
    }
    MurPtr<MurIoFileStream> in(MurIoFileStream::Create(path.c_str(), L"r"));
    // Ten spare bytes keep the request above zero at the end: after 70000 bytes the loop asks for
    // 10 more and needs 0 back to stop. Surplus data would show up as a size mismatch.
    Testing::Bytes back(data.size() + 10);
    long total = 0;
    while (long got = in->Read(back.data() + total, static_cast<long>(back.size()) - total))
        total += got;
    back.resize(static_cast<std::size_t>(total));
    EXPECT_EQ(back, data);
}

TEST(MurIoFileStream, NamesWhyItCannotOpen)
{
    Testing::TempDir dir;
    Testing::writeText(dir.file("plain"), "x");
    const std::wstring missing = openFailure(wide(dir.file("missing")), L"r");
    EXPECT_NE(missing.find(L"not found"), std::wstring::npos) << missing;
    EXPECT_NE(missing.find(L"missing"), std::wstring::npos) << missing;
    // "plain" is a regular file, so this fails on a path component, not on a missing name.
    const std::wstring notDirectory = openFailure(wide(dir.file("plain/below")), L"r");
    EXPECT_NE(notDirectory.find(L"path"), std::wstring::npos) << notDirectory;
    // The file exists and is readable here, so the refusal comes from the mode string.
    EXPECT_NE(openFailure(wide(dir.file("plain")), L"rw"), L"");

    if (geteuid() != 0) { // root opens anything
        ::chmod(dir.file("plain").c_str(), 0);
        const std::wstring denied = openFailure(wide(dir.file("plain")), L"r");
        EXPECT_NE(denied.find(L"denied"), std::wstring::npos) << denied;
    }
    // A directory opens for reading, but reading it fails with the file-I/O message.
    MurPtr<MurIoFileStream> directory(MurIoFileStream::Create(wide(dir.path()).c_str(), L"r"));
    char byte;
    try {
        directory->Read(&byte, 1);
        ADD_FAILURE() << "read a directory";
    } catch (MurException* exception) {
        EXPECT_NE(std::wstring(exception->GetMessage()).find(L"read"), std::wstring::npos);
        exception->Release();
    }
}
