/*
 * Platform helpers for Linux. They locate the executable, the per-user data, desktop and recording
 * folders, and read the kernel version, user names, locale and program version. They also measure
 * free space and file sizes, probe whether a folder is writable, hash text, and scan /proc for
 * processes and their owners. Failures come back as an empty string, -1, false, 0 or a fallback
 * folder rather than as exceptions.
 */
#include "Utils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStringEncoder>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

QString executableFolder()
{
    QString dir = QCoreApplication::applicationDirPath();
    // When Qt gives no folder, the target of the /proc/self/exe link, the running binary, supplies
    // it.
    if (dir.isEmpty())
        dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return dir;
}

QString appDataFolderPath(const QString& subPath)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QString sub = subPath;
    // Backslashes become "/", so a sub-path "A\\B" names the nested folder A/B under the data
    // location.
    sub.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a writable data location the sub-path is dropped entirely and only the executable's
    // folder is returned.
    if (base.isEmpty())
        return trailingSlash(executableFolder());
    // cleanPath collapses doubled or trailing separators, and then exactly one "/" is appended.
    return QDir::cleanPath(base + QLatin1Char('/') + sub) + QLatin1Char('/');
}

QString appDataFolder(const QString& subPath)
{
    const QString folder = appDataFolderPath(subPath);
    // mkpath also succeeds for a folder that already exists; only a failure to create it falls
    // back to the executable's folder.
    if (QDir().mkpath(folder))
        return folder;
    return trailingSlash(executableFolder());
}

QString desktopFolder()
{
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return d.isEmpty() ? QString() : trailingSlash(d);
}

QString defaultRecordingFolder(bool create)
{
    // A new account may not have its videos folder yet: it is made, so the first start does not
    // greet the teacher with an invalid save location.
    auto existing = [create](QStandardPaths::StandardLocation location) {
        const QString folder = QStandardPaths::writableLocation(location);
        // An empty location, or one that cannot be made when `create` is true, yields an empty
        // string, so the next candidate is tried.
        return !folder.isEmpty() && (!create || QDir().mkpath(folder)) ? folder : QString();
    };
    QString d = existing(QStandardPaths::MoviesLocation);
    if (d.isEmpty())
        d = existing(QStandardPaths::DocumentsLocation);
    if (d.isEmpty())
        d = executableFolder();
    // Trailing separators are removed, but the size check keeps a bare "/" as it is.
    while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    return d;
}

QString osVersionText()
{
    // Each part contributes only its leading digits: "5.15.0-generic" gives 5 and 15, so "5.15". A
    // missing or non-numeric part counts as 0.
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    auto number = [&](int i) {
        if (i >= parts.size())
            return 0;
        QString digits;
        for (QChar c : parts[i]) {
            if (!c.isDigit())
                break;
            digits += c;
        }
        return digits.toInt();
    };
    return QString::number(number(0)) + QLatin1Char('.') + QString::number(number(1));
}

QString currentUserDisplayName()
{
    if (const passwd* pw = ::getpwuid(::getuid())) {
        // The first comma-separated field of GECOS holds the full name. When it is empty, the
        // login name is used, then $USER.
        const QString full = QString::fromLocal8Bit(pw->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
        if (!full.isEmpty())
            return full;
        const QString login = QString::fromLocal8Bit(pw->pw_name).trimmed();
        if (!login.isEmpty())
            return login;
    }
    return qEnvironmentVariable("USER").trimmed();
}

bool canWriteToFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("check.tmp")));
    // O_EXCL makes the open fail when check.tmp already exists. The probe file is unlinked while
    // its descriptor is still open, and the close then frees it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::unlink(path.constData());
    ::close(fd);
    return true;
}

qint64 fileSize(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() ? fi.size() : -1;
}

void fileVersionNumbers(int& major, int& minor, int& release, int& build)
{
    // At most four parts are read and a non-numeric one gives 0, so "2.3" yields 2, 3, 0, 0.
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    int v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        v[i] = parts[i].toInt();
    major = v[0];
    minor = v[1];
    release = v[2];
    build = v[3];
}

QString fileVersionText()
{
    int a, b, c, d;
    fileVersionNumbers(a, b, c, d);
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

qint64 freeBytes(const QString& path)
{
    const QStorageInfo info(path);
    return info.isValid() ? info.bytesAvailable() : -1;
}

static QString bytesText(qint64 bytes, double divisor, const QString& unit)
{
    QLocale locale;
    // Group separators are left out, so a large amount stays one unbroken number. The decimal mark
    // follows the default locale.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(bytes) / divisor, 'f', 2) + unit;
}

QString megabytesText(qint64 bytes)
{
    return bytesText(bytes, 1048576.0, QStringLiteral(" MB"));
}

QString gigabytesText(qint64 bytes)
{
    return bytesText(bytes, 1073741824.0, QStringLiteral(" GB"));
}

QString freeSpaceTextMB(const QString& path)
{
    return megabytesText(freeBytes(path));
}

QString freeSpaceTextGB(const QString& path)
{
    return gigabytesText(freeBytes(path));
}

QString localeText()
{
    const QLocale locale = QLocale::system();
    // The C locale and AnyLanguage carry no language code, so both map to "en".
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    // A language without a two-letter ISO 639-1 code also falls back to "en". German in Austria,
    // for example, gives "de-AT".
    const QString lang = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
    if (lang.isEmpty())
        return QStringLiteral("en");
    if (locale.territory() == QLocale::AnyTerritory)
        return lang;
    const QString country = QLocale::territoryToCode(locale.territory());
    return country.isEmpty() ? lang : lang + QLatin1Char('-') + country;
}

QString trailingSlash(const QString& text)
{
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

QString sha1Hex(const QString& text)
{
    // The hash covers two bytes per UTF-16 unit, low byte first: "A" is hashed as 0x41 0x00.
    auto toUtf16Le = QStringEncoder(QStringEncoder::Utf16LE, QStringConverter::Flag::Stateless);
    const QByteArray bytes = toUtf16Le(text);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

int countProcessesNamed(const QString& fileName)
{
    // Only the last path component of the argument is compared, so passing a full path still
    // matches by file name.
    const QString wanted = QFileInfo(fileName).fileName();
    int count = 0;
    // Only numeric entries are process ids; toLongLong rejects the others, such as "self".
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool isPid = false;
        pid.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString base = QStringLiteral("/proc/") + pid;
        // An exe link that cannot be read gives an empty target and so an empty name.
        QString name = QFileInfo(QFile::symLinkTarget(base + QStringLiteral("/exe"))).fileName();
        if (name.isEmpty()) {
            // Another user's process: its exe link cannot be read, its command line can.
            QFile cmd(base + QStringLiteral("/cmdline"));
            if (cmd.open(QIODevice::ReadOnly)) {
                // argv[0] is the text before the first NUL. An empty cmdline leaves the name
                // empty, and the process is not counted.
                const QByteArray argv0 = cmd.readAll().split('\0').value(0);
                name = QFileInfo(QFile::decodeName(argv0)).fileName();
            }
        }
        if (!name.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count;
}

QString userNameOfUid(uint uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

bool processUserName(qint64 pid, QString& userName)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("Uid:"))
            continue;
        bool ok = false;
        // The Uid line lists the real, effective, saved and file-system ids; the first, the real
        // uid, decides the account.
        const uint uid = line.mid(4).simplified().split(' ').value(0).toUInt(&ok);
        if (!ok)
            return false;
        const QString name = userNameOfUid(uid);
        if (name.isEmpty())
            return false;
        userName = name;
        return true;
    }
    // A status file without a Uid line gives false.
    return false;
}
