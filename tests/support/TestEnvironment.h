#pragma once
// A test process that never touches the real home folder: HOME and the XDG
// folders point at a fresh temporary folder, and the time zone and locale are
// pinned. Create it first in main(), before the application object exists.
#include <QString>
#include <QTemporaryDir>

namespace vantorly::testing {

class TestEnvironment {
public:
    TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    // The fake home folder (also the profile folder holding "Documents").
    QString home() const { return home_.path(); }
    // A folder for test data outside the fake home (server databases, ...).
    QString scratch() const;

private:
    QTemporaryDir home_;
};

} // namespace vantorly::testing
