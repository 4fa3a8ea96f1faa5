/* Preloaded into udevadm by udev_rule.sh: udev accepts a device only when its folder lies on
 * sysfs, and the fake device tree lies on a tmpfs. File systems of that type report sysfs's
 * magic number instead. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/magic.h>
#include <sys/vfs.h>

static void asSysfs(struct statfs64* buf)
{
    if (buf->f_type == TMPFS_MAGIC)
        buf->f_type = SYSFS_MAGIC;
}

int fstatfs64(int fd, struct statfs64* buf)
{
    int (*real)(int, struct statfs64*) = (int (*)(int, struct statfs64*))dlsym(RTLD_NEXT, "fstatfs64");
    const int r = real(fd, buf);
    if (r == 0)
        asSysfs(buf);
    return r;
}

int statfs64(const char* path, struct statfs64* buf)
{
    int (*real)(const char*, struct statfs64*) =
        (int (*)(const char*, struct statfs64*))dlsym(RTLD_NEXT, "statfs64");
    const int r = real(path, buf);
    if (r == 0)
        asSysfs(buf);
    return r;
}
