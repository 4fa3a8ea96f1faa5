/*
 * Supplies the fixed list of third-party components shown with their licences. The list is built
 * once on the first call and then returned by reference for the rest of the run. Only the usage
 * texts go through translation; names, licences and source addresses stay literal.
 */
#include "ShippedComponents.h"

#include <QCoreApplication>

namespace {

// The texts of this file, under the context the translations know them by.
struct TTexts
{
    // Gives tr() the translation context ShippedComponents, so the usage texts are looked up under
    // that name rather than under a class of their own.
    Q_DECLARE_TR_FUNCTIONS(ShippedComponents)
};

} // namespace

const QList<TShippedComponent>& shippedComponents()
{
    // A function-local static is built on the first call and kept. Later calls return the same
    // list, so the translated texts keep whatever language was active at that first call.
    static const QList<TShippedComponent> components = {
        {QStringLiteral("Qt 6"),
         TTexts::tr("windows, networking, XML, the system bus and regular expressions"),
         QStringLiteral("GNU Lesser General Public License version 3"),
         QStringLiteral("https://download.qt.io/official_releases/qt/")},
        {QStringLiteral("Nettle"),
         TTexts::tr("password protection; image encryption in the firmware library"),
         QStringLiteral("GNU Lesser General Public License version 3 or later"),
         QStringLiteral("https://www.lysator.liu.se/~nisse/nettle/")},
        {QStringLiteral("PCRE2"), TTexts::tr("regular expressions, through Qt"),
         QStringLiteral("BSD licence"), QStringLiteral("https://github.com/PCRE2Project/pcre2")},
        {QStringLiteral("zlib"), TTexts::tr("compression, through Qt"), QStringLiteral("zlib licence"),
         QStringLiteral("https://zlib.net/")},
        {QStringLiteral("libxcb"), TTexts::tr("keyboard shortcuts that work in every program"),
         QStringLiteral("MIT licence"), QStringLiteral("https://xcb.freedesktop.org/")},
        {QStringLiteral("libudev (systemd)"), TTexts::tr("noticing a device plugged in or removed"),
         QStringLiteral("GNU Lesser General Public License version 2.1 or later"),
         QStringLiteral("https://github.com/systemd/systemd")},
        {QStringLiteral("GNU C Library"), TTexts::tr("the system's C library"),
         QStringLiteral("GNU Lesser General Public License version 2.1 or later"),
         QStringLiteral("https://www.gnu.org/software/libc/")},
        {QStringLiteral("GNU C++ Library (libstdc++)"), TTexts::tr("the C++ run-time library"),
         QStringLiteral("GNU General Public License version 3 with the GCC Runtime Library Exception"),
         QStringLiteral("https://gcc.gnu.org/")},
        {QStringLiteral("OpenJDK"), TTexts::tr("the Java virtual machine that runs the recording module"),
         QStringLiteral("GNU General Public License version 2 with the Classpath Exception"),
         QStringLiteral("https://openjdk.org/")},
        {QStringLiteral("FFmpeg"), TTexts::tr("encoding of recordings in the recording module"),
         QStringLiteral("GNU General Public License version 2"),
         QStringLiteral("https://ffmpeg.org/download.html")},
    };
    // The reference stays valid for the whole run because it names the static, not a copy.
    return components;
}
