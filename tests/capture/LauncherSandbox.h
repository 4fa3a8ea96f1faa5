#pragma once

#include "TestUtils.h"
#include "TrelmManager.h"

#include <QString>
#include <QTemporaryDir>

// A private copy of the launcher with the runtime link and the module archives beside it, so
// a test's manager finds and ends only its own launcher even while other tests run theirs.
class LauncherSandbox
{
public:
    // `withRuntime` false leaves out the "jre" link: the launcher then cannot load its JVM.
    explicit LauncherSandbox(bool withRuntime = true);

    // Whether the launcher, the runtime and an archive were all built beside the tests.
    static bool available();
    static QString binFolder();

    QString folder() const { return m_dir.path(); }
    QString launcherPath() const;
    QString tempFolder() const;
    // Settings with this sandbox, its port and short waits.
    TTrelmSettings settings() const;

private:
    QTemporaryDir m_dir;
    ReservedPort m_port; // held while the sandbox lives, so no other socket takes it meanwhile
};
