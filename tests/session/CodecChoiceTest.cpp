/*
 * Checks how a session picks the codec for a file, using codecs whose answers are scripted. The
 * fixture registers a list of codecs in a new session, asks it to choose, and turns the chosen
 * pointer back into a position in that list. Counters in the codecs show which of them were asked,
 * so the tests can also prove that a question was never put. Other tests cover registration,
 * version checks and who owns the find-file interface.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/session/OVINSession.h>

#include "support/FakeCodec.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

using namespace Ovin;

namespace {

// Lies outside the answers 0 to 3 used in the tests, so it can share the answer field with them.
constexpr int kThrows = -1;

/// A codec that answers the decodability test as it is told, or throws, and counts the questions.
class ScriptedCodec final : public ImageFormatCodec {
public:
    // The default major version 6 is the one the session accepts; passing 5 makes a codec that it
    // refuses.
    ScriptedCodec(DecodabilityType type, int answer, unsigned major = 6) : type_(type), answer_(answer), major_(major)
    {}

    // Mutable because isDecodableFile is const but has to leave a record of the call.
    mutable int asked = 0;
    mutable FindFileInterface* finderSeen = nullptr;

    void getLibVersionInfo(unsigned& major, unsigned& minor, unsigned& revision) const override
    {
        major = 1;
        minor = revision = 0;
    }
    void getApiVersionInfo(unsigned& major, unsigned& minor) const override
    {
        major = major_;
        minor = 0;
    }
    Capability codecCapability() const override { return kDecodeOnly; }
    bool isValidFileName(const FileSpecifier&) const override { return false; }
    DecodabilityType getFormatDecodabilityType() const override { return type_; }
    int getFormatOrganization() const override { return 0; }
    int getFormatFrameType() const override { return 0; }
    bool isFormatFeature(FormatFeature) const override { return false; }
    bool isSupportedProperty(PropertyIdentifier, StringBuffer*) const override { return false; }
    int getNumExtensions() const override { return 0; }
    bool getExtensionText(int, StringBuffer&) const override { return false; }
    bool getFormatName(StringBuffer&) const override { return false; }
    bool getDescriptionText(StringBuffer&) const override { return false; }
    bool getCopyrightText(StringBuffer&) const override { return false; }
    Decodability isDecodableFile(const FileSpecifier&, FindFileInterface* finder) const override
    {
        // Counted before the throw, so a codec that throws still shows that it was asked.
        ++asked;
        finderSeen = finder;
        if (answer_ == kThrows)
            throw new OVINException(AsciiStringBuffer("cannot tell"));
        return Decodability(answer_);
    }
    bool isEncodableImage(const DataModelAttributes&, Size) const override { return false; }
    ReadImageFileInterface* openImage(const FileSpecifier*) const override { return nullptr; }
    ReadImageFileInterface* openImage(const FileSpecifier*, FindFileInterface&) const override { return nullptr; }
    WriteImageFileInterface* writeImage() const override { return nullptr; }
    ReadImageFileInterface* cloneOpenImage(const ReadImageFileInterface*) const override { return nullptr; }

private:
    DecodabilityType type_;
    int answer_;
    unsigned major_;
};

// Finds nothing; it exists to be passed around and to count its own destruction in an int that
// outlives it.
class Finder final : public FindFileInterface {
public:
    explicit Finder(int* deleted) : deleted_(deleted) {}
    ~Finder() override { ++*deleted_; }
    bool findFile(const ImageFormatCodec&, const FileSpecifier&, const StringBuffer&, FileSpecifier&) override
    {
        return false;
    }

private:
    int* deleted_;
};

class Version final : public FormatCodecApiVersionInterface {
public:
    explicit Version(unsigned major) : major_(major) {}
    unsigned majorVersion() const override { return major_; }
    unsigned minorVersion() const override { return 0; }

private:
    unsigned major_;
};

class CodecChoice : public testing::Test {
protected:
    // Gives each test a session without codecs, for those that register their own.
    CodecChoice() { restart(); }
    ~CodecChoice() override { deleteOVINSession(); }

    /// A fresh session with the codecs of (type, answer) registered in order.
    void restart(const std::vector<std::pair<ImageFormatCodec::DecodabilityType, int>>& codecs = {})
    {
        // The old session goes first because it holds pointers to the codecs in made, which are
        // destroyed just below. It also has to go for newOVINSession to make a new one instead of
        // returning the one that is running.
        deleteOVINSession();
        session = static_cast<OVINSession*>(newOVINSession(FileSpecifier(), 0));
        made.clear();
        for (auto [type, answer] : codecs)
            ASSERT_TRUE(session->registerFormatCodec(made.emplace_back(type, answer)));
    }

    /// The index of the chosen codec (-1 for none) and the result.
    std::pair<int, int> choose(FileSpecifier::Type type = FileSpecifier::kPath)
    {
        // Starts as null, so a session that picks nothing leaves it null and the index comes out
        // as -1.
        const ImageFormatCodec* chosen = nullptr;
        const int result = session->selectFormatCodec(FileSpecifier(AsciiStringBuffer("/some/file"), type), chosen);
        for (std::size_t i = 0; i < made.size(); ++i)
            if (chosen == &made[i])
                return {static_cast<int>(i), result};
        // -2 means that a codec was chosen which is not in made; no test expects it, so it shows
        // up as a failure.
        return {chosen ? -2 : -1, result};
    }

    OVINSession* session = nullptr;
    // A deque, because the session keeps the addresses of these codecs and emplace_back on a deque
    // doesn't move the elements already there. A vector would move them as it grew.
    std::deque<ScriptedCodec> made;
};

constexpr auto kFirst = ImageFormatCodec::kFirstPass;
constexpr auto kSecond = ImageFormatCodec::kSecondPass;

} // namespace

TEST_F(CodecChoice, KeepsCodecsInOrderAndRefusesOtherVersions)
{
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(session->registerFormatCodec(made.emplace_back(kFirst, 2)));
    // Would win pass 1 with its answer 0, but its major version 5 keeps it out, so the count below
    // stays at 11.
    ScriptedCodec old(kFirst, 0, 5);
    EXPECT_FALSE(session->registerFormatCodec(old));

    ASSERT_EQ(session->numberOfRegisteredCodecs(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(session->getCodecAt(i), &made[static_cast<std::size_t>(i)]);
    EXPECT_EQ(session->getCodecAt(11), nullptr);
    // Indexes outside 0 to 10 give null on both sides of the range.
    EXPECT_EQ(session->getCodecAt(-1), nullptr);

    const Version six(6), five(5);
    EXPECT_TRUE(session->isCompatibleFormatCodec(&six));
    EXPECT_FALSE(session->isCompatibleFormatCodec(&five));
    EXPECT_FALSE(session->isCompatibleFormatCodec(nullptr));
}

TEST_F(CodecChoice, ChoosesByPassesInRegistrationOrder)
{
    // Each row lists (pass, answer) pairs in registration order, then the expected index and
    // result. Take {kSecond, 1}, {kSecond, 2}, {kSecond, 1}: pass 1 has no codec to ask, pass 2
    // meets no 0, so the first codec that said 1 is taken, giving index 0 and result 1. The rows
    // with kThrows show that an exception doesn't leave selectFormatCodec and counts like an
    // answer of 2.
    const struct {
        std::vector<std::pair<ImageFormatCodec::DecodabilityType, int>> codecs;
        int chosen, result;
    } cases[] = {
        {{}, -1, 2},
        {{{kFirst, 1}, {kFirst, 0}}, 0, 1},                 // the first answer other than 2 wins pass 1
        {{{kFirst, 2}, {kFirst, 3}, {kFirst, 0}}, 1, 3},    // so does a damaged file
        {{{kSecond, 0}, {kFirst, 2}, {kFirst, 0}}, 2, 0},   // pass 1 comes first
        {{{kSecond, 1}, {kSecond, 0}}, 1, 0},               // in pass 2 only 0 wins
        {{{kSecond, 1}, {kSecond, 2}, {kSecond, 1}}, 0, 1}, // then the first 1
        {{{kFirst, 2}, {kFirst, 2}}, -1, 2},
        {{{kFirst, kThrows}, {kFirst, kThrows}}, -1, 2},
        {{{kFirst, kThrows}, {kFirst, 0}}, 1, 0},
        {{{kSecond, 3}}, -1, 3}, // without a winner the last answer stands
    };
    for (const auto& c : cases) {
        // A new session for each row, so codecs of earlier rows can't take part in the choice.
        restart(c.codecs);
        EXPECT_EQ(choose(), std::make_pair(c.chosen, c.result)) << testing::PrintToString(c.codecs);
    }
}

TEST_F(CodecChoice, AsksNoCodecAboutOtherSpecifiers)
{
    restart({{kFirst, 0}, {kSecond, 0}});
    EXPECT_EQ(choose(FileSpecifier::kReference), std::make_pair(-1, 2));
    EXPECT_EQ(choose(FileSpecifier::kDefault), std::make_pair(-1, 2));
    // Both codecs would answer 0, so a session that asked them would have chosen one; the counters
    // prove that neither was called.
    EXPECT_EQ(made[0].asked + made[1].asked, 0);
    EXPECT_EQ(choose(), std::make_pair(0, 0));
    EXPECT_EQ(made[1].asked, 0); // pass 1 was decided before pass 2
}

TEST_F(CodecChoice, AsksNoCodecAboutWhatIsNotARegularFile)
{
    // A codec would open the path to look at it; a FIFO without a writer would hold that open for ever.
    char folder[] = "/tmp/ovin-choice-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    restart({{kFirst, 0}, {kSecond, 0}});
    // A FIFO, a directory and a character device: three kinds of path that exist but are not
    // regular files.
    for (const std::string& path : {fifo, std::string(folder), std::string("/dev/null")}) {
        const ImageFormatCodec* chosen = nullptr;
        EXPECT_EQ(
            session->selectFormatCodec(FileSpecifier(AsciiStringBuffer(path.c_str()), FileSpecifier::kPath), chosen),
            ImageFormatCodec::kNotDecodable)
            << path;
        EXPECT_EQ(chosen, nullptr) << path;
    }
    EXPECT_EQ(made[0].asked + made[1].asked, 0);
    ::unlink(fifo.c_str());
    ::rmdir(folder);
}

TEST_F(CodecChoice, OwnsTheFinderItHoldsLast)
{
    // Declared before the finders, since their destructors write to it.
    int deleted = 0;
    auto* a = new Finder(&deleted);
    auto* b = new Finder(&deleted);
    restart({{kFirst, 0}});
    // Each call hands back the finder held before, null at first, and with it the duty to delete
    // it.
    EXPECT_EQ(session->setFindFileInterface(a), nullptr);
    EXPECT_EQ(session->setFindFileInterface(b), a);
    EXPECT_EQ(session->findFileInterface(), b);
    choose();
    EXPECT_EQ(made[0].finderSeen, b); // codecs are asked with the session's finder
    // Deleted here so that the count can be checked; the fixture's destructor then finds no
    // session, which is allowed.
    deleteOVINSession();
    EXPECT_EQ(deleted, 1); // b only; a is the caller's again
    delete a;
}

TEST_F(CodecChoice, FindsTheCodecOfAFile)
{
    restart({{kFirst, 2}});
    Testing::FakeCodec fake;
    ASSERT_TRUE(session->registerFormatCodec(fake));
    const ImageFormatCodec* chosen = nullptr;
    // The scripted codec answers 2 and so leaves the choice open, which lets the fake codec
    // registered after it win with 0.
    EXPECT_EQ(session->selectFormatCodec(FileSpecifier(AsciiStringBuffer("/images/a-4x4.fake"), FileSpecifier::kPath),
                                         chosen),
              0);
    EXPECT_EQ(chosen, &fake);
    chosen = nullptr;
    EXPECT_EQ(
        session->selectFormatCodec(FileSpecifier(AsciiStringBuffer("/images/a.txt"), FileSpecifier::kPath), chosen), 2);
    EXPECT_EQ(chosen, nullptr);
}
