#!/usr/bin/python3
"""A folder as a network share that has gone away serves it: a FUSE
pass-through to BACKING, mounted on MOUNT, whose writes land (in the cache,
as a share's do) but whose flush to disk, fsync, never returns, except that
as on a hard NFS mount, a process being killed (its exit under way) is let
go. (A FUSE request the server has taken cannot be left by the caller at
all: without this the game could never end, whatever it did.) Each fsync
held is noted by a line "PATH TID" in BACKING/../fsync-held, so a test can
tell the game is waiting in it. FUSE has no unnamed files, so captures are
written under a hidden temporary name here.

With --fsync-seconds N it is a share that is slow but alive instead (a
distant server, a USB stick): each fsync takes N seconds, then really
flushes the file and returns, noted by a line "PATH TID" in
BACKING/../fsync-done.

Usage: hanging_folder.py [--fsync-seconds N] BACKING MOUNT (runs in the
foreground)."""
import argparse
import errno
import os
import time

from fusepy import FUSE, FuseOSError, Operations, fuse_get_context

SIGKILL_BIT = 1 << 8


def being_killed(tid):
    """True once the thread has SIGKILL pending (its process is ending) or is gone."""
    try:
        with open("/proc/%d/status" % tid) as status:
            for line in status:
                if line.startswith(("SigPnd:", "ShdPnd:")) and int(line.split()[1], 16) & SIGKILL_BIT:
                    return True
    except OSError:
        return True
    return False


class HangingFolder(Operations):
    def __init__(self, backing, fsync_seconds=None):
        self.backing = backing
        self.fsync_seconds = fsync_seconds
        self.held = os.path.join(os.path.dirname(backing.rstrip("/")), "fsync-held")
        self.done = os.path.join(os.path.dirname(backing.rstrip("/")), "fsync-done")

    def _path(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def __call__(self, op, *args):
        try:
            return super().__call__(op, *args)
        except OSError as error:
            raise FuseOSError(error.errno or errno.EIO)

    def getattr(self, path, fh=None):
        st = os.lstat(self._path(path))
        return {key: getattr(st, key) for key in ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime",
                                                  "st_nlink", "st_size", "st_uid")}

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        return {key: getattr(st, key) for key in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                                  "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def open(self, path, flags):
        return os.open(self._path(path), flags)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self._path(path), length)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)

    def fsync(self, path, datasync, fh):
        caller = fuse_get_context()[2]
        with open(self.held, "a") as note:
            note.write("%s %d\n" % (path, caller))
        until = time.monotonic() + self.fsync_seconds if self.fsync_seconds is not None else None
        while until is None or time.monotonic() < until:
            if being_killed(caller):
                raise FuseOSError(errno.EINTR)
            time.sleep(0.05)
        (os.fdatasync if datasync else os.fsync)(fh)
        with open(self.done, "a") as note:
            note.write("%s %d\n" % (path, caller))
        return 0

    def unlink(self, path):
        os.unlink(self._path(path))

    def link(self, target, source):
        os.link(self._path(source), self._path(target))

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def utimens(self, path, times=None):
        os.utime(self._path(path), times)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--fsync-seconds", type=float)
    parser.add_argument("backing")
    parser.add_argument("mount")
    args = parser.parse_args()
    FUSE(HangingFolder(args.backing, args.fsync_seconds), args.mount, foreground=True, nothreads=False)
