/*
 * Opens a session before each test and deletes it afterwards.
 */
#pragma once

#include "support/Files.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/session/OVINSession.h>

#include <gtest/gtest.h>

namespace Testing {

/// A session whose swap file lies in a fresh directory.
class ImageSession : public ::testing::Test {
protected:
    ImageSession()
    {
        Ovin::OVINSettingsInterfaceEx* made = newOVINSession(
            Ovin::FileSpecifier(Ovin::AsciiStringBuffer(directory.file("swap").c_str()), Ovin::FileSpecifier::kPath),
            0);
        session = static_cast<Ovin::OVINSession*>(made);
    }
    // Members are destroyed after this body has run, so the session is gone before the directory
    // that holds its swap file.
    ~ImageSession() override { deleteOVINSession(); }

    TempDir directory;
    Ovin::OVINSession* session = nullptr;
};

} // namespace Testing
