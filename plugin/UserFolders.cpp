/*
 * Finds the user's folders from environment variables, with defaults under the home folder, and
 * moves files into the Trash. A move first reserves a name by creating its info record, then
 * renames the file, or copies and deletes it when the Trash is on another file system. A step that
 * fails undoes the earlier ones, so that a record is not left without its file. The helpers report
 * failure through their return values.
 */
#include "UserFolders.h"

#include "FileWrites.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::File homeFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    // The result of mkdir is ignored because the final isDirectory decides: a folder that another
    // process made in the meantime counts as success. Mode 0700 applies to this last folder, not
    // to parents created on the way.
    bool makeFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;

        if (! folder.getParentDirectory().createDirectory().wasOk())
            return false;

        ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);
        return folder.isDirectory();
    }

    // lstat does not follow links, so a symbolic link whose target is gone still counts as an
    // entry.
    bool entryExists (const juce::File& file)
    {
        struct stat info;
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    // Trash names: "name.ext", then "name.2.ext", "name.3.ext", ...
    juce::String trashName (const juce::File& file, int n)
    {
        if (n == 1)
            return file.getFileName();

        const auto name = file.getFileName();
        const auto dot = name.lastIndexOfChar ('.');

        // A dot in front is part of the name, not an extension: ".profile" becomes ".profile.2",
        // while "a.tar.gz" becomes "a.tar.2.gz".
        if (dot <= 0)
            return name + "." + juce::String (n);

        return name.substring (0, dot) + "." + juce::String (n) + name.substring (dot);
    }

    // Works on the UTF-8 bytes, so a space becomes %20 and "é" becomes %C3%A9. Slashes stay as
    // they are, to keep the path's structure.
    juce::String percentEncodedPath (const juce::File& file)
    {
        juce::String out;
        const char* hex = "0123456789ABCDEF";

        for (auto* p = file.getFullPathName().toRawUTF8(); *p != 0; ++p)
        {
            const auto c = (unsigned char) *p;

            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                            || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';

            if (plain)
                out << (char) c;
            else
                out << '%' << hex[c >> 4] << hex[c & 15];
        }

        return out;
    }

    juce::String localDeletionDate()
    {
        const std::time_t now = std::time (nullptr);
        std::tm local {};
        localtime_r (&now, &local);
        char text[32] = {};
        std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
        return text;
    }

    // Copies a regular file for a move across file systems; the copy is
    // complete and synced, or removed.
    bool copyRegularFile (const juce::File& from, const juce::File& to)
    {
        // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the S_ISREG
        // test then turns it down.
        const int in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (in < 0)
            return false;

        struct stat info;
        bool ok = ::fstat (in, &info) == 0 && S_ISREG (info.st_mode);
        int out = -1;

        if (ok)
        {
            // O_EXCL makes this fail when the target exists. In that case out stays negative, and
            // the cleanup below leaves the existing file alone.
            out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ok = out >= 0;
        }

        char buffer[65536];

        while (ok)
        {
            const auto got = ::read (in, buffer, sizeof (buffer));

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                ok = false;
            else if (got == 0)
                break;
            else
                ok = tonquill::writeAll (out, buffer, (size_t) got);
        }

        if (out >= 0)
        {
            ok = ok && ::fsync (out) == 0;
            // close comes first in the expression so that it runs even after a failure; its own
            // error also counts, since a write can be reported that late.
            ok = (::close (out) == 0) && ok;

            if (! ok)
                ::unlink (to.getFullPathName().toRawUTF8());
        }

        ::close (in);
        return ok;
    }
}

namespace UserFolders
{
    juce::File documentsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }

    juce::File configFolder()
    {
        const auto fromEnvironment = folderFromEnvironment ("XDG_CONFIG_HOME");
        return fromEnvironment != juce::File() ? fromEnvironment : homeFolder().getChildFile (".config");
    }

    juce::File trashFolder()
    {
        const auto data = folderFromEnvironment ("XDG_DATA_HOME");
        const auto base = data != juce::File() ? data : homeFolder().getChildFile (".local").getChildFile ("share");
        return base.getChildFile ("Trash");
    }

    juce::File folderFromEnvironment (const char* variable)
    {
        const char* value = std::getenv (variable);

        // An unset, empty or relative value gives the default File, which callers compare against
        // to choose their fallback.
        if (value == nullptr || value[0] != '/')
            return {};

        return juce::File (juce::CharPointer_UTF8 (value));
    }

    bool moveToTrash (const juce::File& file)
    {
        if (! entryExists (file) || file.isDirectory())
            return false;

        const auto trash = trashFolder();
        const auto files = trash.getChildFile ("files");
        const auto infos = trash.getChildFile ("info");

        if (! makeFolder (trash) || ! makeFolder (files) || ! makeFolder (infos))
            return false;

        // Built once, before the loop: the record holds the original path, which does not depend
        // on the name chosen in the Trash.
        const auto record = ("[Trash Info]\nPath=" + percentEncodedPath (file)
                             + "\nDeletionDate=" + localDeletionDate() + "\n").toStdString();

        for (int n = 1; n <= 10000; ++n)
        {
            const auto name = trashName (file, n);
            const auto info = infos.getChildFile (name + ".trashinfo");
            const auto target = files.getChildFile (name);

            // The info file is created first and exclusively: it reserves the name.
            const auto written = tonquill::writeNewFile (info.getFullPathName().toRawUTF8(), record.data(), record.size(), 0600);

            if (written == tonquill::NewFile::exists)
                continue;

            if (written == tonquill::NewFile::failed)
                return false;

            // A file can lie in the Trash without a record. rename would silently replace it, so
            // the reservation is given up and the next number tried.
            if (entryExists (target))
            {
                ::unlink (info.getFullPathName().toRawUTF8());
                continue;
            }

            bool ok = true;

            if (std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            {
                // EXDEV means that the two paths are on different file systems, where rename
                // cannot work. Other errors end the move.
                ok = errno == EXDEV && copyRegularFile (file, target);

                // When the original cannot be deleted, the copy goes instead, so the file does not
                // end up in both places.
                if (ok && ::unlink (file.getFullPathName().toRawUTF8()) != 0)
                {
                    ::unlink (target.getFullPathName().toRawUTF8());
                    ok = false;
                }
            }

            if (! ok)
                ::unlink (info.getFullPathName().toRawUTF8());

            return ok;
        }

        return false;
    }
}
