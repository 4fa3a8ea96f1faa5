#include "RecorderLauncher.h"

#include "CommandLine.h"
#include "ModuleArchive.h"
#include "ParentWatch.h"
#include "Thread.h"

#include <dlfcn.h>
#include <iterator>
#include <jni.h>
#include <memory>

namespace {

using CreateJavaVM = jint (*)(JavaVM**, void**, void*);

constexpr const char* mainClass = "Main";
constexpr const char* intFromString = "(Ljava/lang/String;)I";

// Prints and clears a pending Java exception; true when there was one.
bool reportPendingException(JNIEnv* env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

// Delivers notifyParentDeath from the watcher thread, which attaches itself for the call only.
void notifyParentDeath(JavaVM* vm, bool couldNotWatch)
{
    JNIEnv* env = nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK)
        return;
    if (jclass cls = env->FindClass(mainClass)) {
        if (jmethodID notify = env->GetStaticMethodID(cls, "notifyParentDeath", "(Z)V"))
            env->CallStaticVoidMethod(cls, notify, static_cast<jboolean>(couldNotWatch));
    }
    env->ExceptionClear();
    vm->DetachCurrentThread();
}

// Finds Main, starts the parent watcher when the module names a parent, and runs the module.
int runModule(JavaVM* vm, JNIEnv* env, const std::string& commandLine, std::unique_ptr<Thread>& watcher)
{
    const auto utf16 = utf8ToUtf16(commandLine);
    if (!utf16)
        return LauncherExit::CommandLineLength;
    if (commandLine.size() + 1 > commandLineLimit)
        return LauncherExit::CommandLineConversion;

    jclass cls = env->FindClass(mainClass);
    if (!cls) {
        env->ExceptionClear();
        return LauncherExit::NoMainClass;
    }
    jmethodID run = env->GetStaticMethodID(cls, "run", intFromString);
    if (!run) {
        env->ExceptionClear();
        return LauncherExit::NoRunMethod;
    }
    jstring line =
        env->NewString(reinterpret_cast<const jchar*>(utf16->data()), static_cast<jsize>(utf16->size()));
    if (!line) {
        reportPendingException(env);
        return LauncherExit::CommandLineConversion;
    }

    if (jmethodID getParent = env->GetStaticMethodID(cls, "getWatchParentId", intFromString)) {
        const jint parent = env->CallStaticIntMethod(cls, getParent, line);
        if (!reportPendingException(env) && parent != -1) {
            auto watch = std::make_shared<WatchParent>(static_cast<pid_t>(parent), [vm](bool couldNotWatch) {
                notifyParentDeath(vm, couldNotWatch);
            });
            watcher = std::make_unique<Thread>(watch);
            watcher->start();
        }
    } else {
        env->ExceptionClear();
    }

    const jint result = env->CallStaticIntMethod(cls, run, line);
    // A run() that threw returns no result at all; counting it as 0 would report success.
    if (reportPendingException(env))
        return LauncherExit::RunThrew;
    return result == 0 ? LauncherExit::Ok
                       : static_cast<int>(static_cast<long long>(result) - LauncherExit::runResultOffset);
}

} // namespace

int runRecorderLauncher(const std::string& commandLine, const std::filesystem::path& workingFolder)
{
    void* library = dlopen((workingFolder / javaRuntimeLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return LauncherExit::CannotLoadRuntime;

    const auto archive = newestModuleArchive(workingFolder);
    if (!archive)
        return LauncherExit::NoModuleArchive;
    std::string classPath = "-Djava.class.path=" + *archive + ":.";

    const auto create = reinterpret_cast<CreateJavaVM>(dlsym(library, "JNI_CreateJavaVM"));
    if (!create) {
        dlclose(library);
        return LauncherExit::NoCreateJavaVM;
    }
    // The module sits idle most of the day; the options make the server virtual machine behave
    // as the lighter client one the module was made for: only the quick compiler, which compiles
    // a method once instead of profiling it and compiling it again; the serial collector, without
    // a service thread waking several times a second; no performance counters, so no 50 ms
    // sampling thread and no hsperfdata file in /tmp.
    std::string quickCompilerOnly = "-XX:TieredStopAtLevel=1";
    std::string serialCollector = "-XX:+UseSerialGC";
    std::string noPerfData = "-XX:-UsePerfData";
    JavaVMOption options[] = {{classPath.data(), nullptr},
                              {quickCompilerOnly.data(), nullptr},
                              {serialCollector.data(), nullptr},
                              {noPerfData.data(), nullptr}};
    JavaVMInitArgs args{JNI_VERSION_1_4, static_cast<jint>(std::size(options)), options, JNI_FALSE};
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
        dlclose(library);
        return LauncherExit::CannotCreateJavaVM;
    }

    std::unique_ptr<Thread> watcher;
    const int result = runModule(vm, env, commandLine, watcher);
    if (result != LauncherExit::Ok) {
        watcher.release(); // the process ends now, with the watcher and the JVM still running
        return result;
    }

    reportPendingException(env);
    // The watcher is stopped before the JVM goes, so it can never attach to a JVM being destroyed.
    if (watcher)
        watcher->stop();
    vm->DetachCurrentThread();
    vm->DestroyJavaVM();
    dlclose(library);
    return LauncherExit::Ok;
}
