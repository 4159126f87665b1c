"""The work of deploy-hook.sh: puts a renewed certificate and key where the
server's settings say, then asks the running server to read them again.

It runs as root, while the program folder's settings/ belongs to the account
that runs the server, which may also edit httpscert and httpskey through the
administration forms. So nothing that account controls may steer a write:
  - a target must lie inside settings/ (named lexically, no "..");
  - every folder from settings/ down and the target itself are opened relative
    to their parent's descriptor without following a symbolic link, so a link
    swapped in at any step makes the hook stop instead of writing elsewhere;
  - the new bytes go to a new file made beside the target (O_EXCL) and renamed
    over it, so no existing file is ever written through or given away: the
    new file gets the owner of the file it replaces, or settings/'s owner.
"""

import http.client
import os
import re
import secrets
import stat
import sys

PREFIX = "deploy-hook: "


class Refusal(Exception):
    pass


def open_folder(name, parent_fd):
    """Opens a folder below parent_fd; a symbolic link there is refused."""
    try:
        return os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC,
                       dir_fd=parent_fd)
    except OSError as e:
        try:
            is_link = stat.S_ISLNK(os.stat(name, dir_fd=parent_fd, follow_symlinks=False).st_mode)
        except OSError:
            is_link = False
        if is_link:
            raise Refusal("folder %s is a symbolic link; not following it" % name) from e
        raise


def read_below(folder_fd, name):
    fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=folder_fd)
    with os.fdopen(fd, "rb") as f:
        return f.read().decode("utf-8", "replace")


def server_field(settings_text, name):
    """A field of the first serverconf line, as the settings file stores it."""
    for line in settings_text.splitlines():
        if re.search(r"\{const=serverconf\}", line, re.I):
            found = re.search(r"\{%s=([^}]*)\}" % re.escape(name), line.rstrip("\r"), re.I)
            return found.group(1) if found else ""
    return ""


def stored_path(value, program):
    """A stored path as the server reads it: "[app]" is the program folder,
    backslashes are separators, a relative path lies in the program folder."""
    if value[:5].lower() == "[app]":
        value = program + "/" + value[5:]
    value = value.replace("\\", "/")
    if not value.startswith("/"):
        value = program + "/" + value
    return value


def parts_below_settings(path, program):
    """The components of path below program/settings/, or a Refusal."""
    parts = [p for p in path.split("/") if p not in ("", ".")]
    if ".." in parts:
        raise Refusal("%s holds '..'; name a file inside %s/settings/" % (path, program))
    for base in {os.path.abspath(program), os.path.realpath(program)}:
        settings = [p for p in base.split("/") if p] + ["settings"]
        if parts[:len(settings)] == settings and len(parts) > len(settings):
            return parts[len(settings):]
    raise Refusal("%s lies outside %s/settings/; the hook writes only there" % (path, program))


def folder_for(parts, settings_fd, owner):
    """Opens (making where missing) each folder of parts[:-1] below settings/."""
    fd = os.dup(settings_fd)
    for name in parts[:-1]:
        try:
            os.mkdir(name, 0o700, dir_fd=fd)
            os.chown(name, *owner, dir_fd=fd, follow_symlinks=False)
        except FileExistsError:
            pass
        try:
            below = open_folder(name, fd)
        finally:
            os.close(fd)
        fd = below
    return fd


def place(source, parts, settings_fd, mode, shown):
    """Writes source's bytes to parts (below settings/) through a new file and a rename."""
    with open(source, "rb") as f:
        data = f.read()
    settings_st = os.fstat(settings_fd)
    folder_fd = folder_for(parts, settings_fd, (settings_st.st_uid, settings_st.st_gid))
    name = parts[-1]
    try:
        try:
            st = os.stat(name, dir_fd=folder_fd, follow_symlinks=False)
        except FileNotFoundError:
            st = None
        if st is not None and stat.S_ISLNK(st.st_mode):
            raise Refusal("%s is a symbolic link; not writing through it" % shown)
        if st is not None and not stat.S_ISREG(st.st_mode):
            raise Refusal("%s is not a plain file" % shown)
        owner = (st.st_uid, st.st_gid) if st else (settings_st.st_uid, settings_st.st_gid)
        temp = "%s.%s" % (name, secrets.token_hex(4))
        fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC,
                     mode, dir_fd=folder_fd)
        try:
            os.fchmod(fd, mode)
            os.write(fd, data)
            os.fchown(fd, *owner)
            os.fsync(fd)
            os.close(fd)
            os.rename(temp, name, src_dir_fd=folder_fd, dst_dir_fd=folder_fd)
        except BaseException:
            os.unlink(temp, dir_fd=folder_fd)
            raise
    finally:
        os.close(folder_fd)


def server_port(settings_text, program):
    """The registry's port, else bindport, else 80. The machine hive lives in
    the program folder's var/ unless QH_REGISTRY_ROOT names another folder."""
    root = os.environ.get("QH_REGISTRY_ROOT") or os.path.join(program, "var")
    try:
        with open(os.path.join(root, "machine.reg.txt"), "rb") as f:
            for line in f.read().decode("utf-8", "replace").splitlines():
                if re.search(r"\{name=port\}", line, re.I):
                    found = re.search(r"\{value=([0-9]+)\}", line)
                    if found:
                        return found.group(1)
    except OSError:
        pass
    return server_field(settings_text, "bindport") or "80"


def ask_reload(port):
    """The server reloads its settings (and the pair) when a client on this
    machine asks for host localhost with dataload=now."""
    try:
        connection = http.client.HTTPConnection("127.0.0.1", int(port), timeout=20)
        connection.request("GET", "/?dataload=now", headers={"Host": "localhost"})
        return connection.getresponse().status < 400
    except (OSError, ValueError, http.client.HTTPException):
        return False


def main(argv):
    lineage = os.environ.get("RENEWED_LINEAGE")
    if not lineage:
        raise Refusal("RENEWED_LINEAGE is not set: run this from certbot --deploy-hook")
    program = argv[1].rstrip("/") or "/"
    try:
        program_fd = os.open(program, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        settings_fd = open_folder("settings", program_fd)
        settings_text = read_below(settings_fd, "system.db.txt")
    except OSError as e:
        raise Refusal("no %s/settings/system.db.txt (%s)" % (program, e.strerror)) from e
    cert = server_field(settings_text, "httpscert")
    key = server_field(settings_text, "httpskey")
    if not cert or not key:
        raise Refusal("set httpscert and httpskey in the serverconf line of %s/settings/system.db.txt"
                      % program)
    cert, key = stored_path(cert, program), stored_path(key, program)
    cert_parts = parts_below_settings(cert, program)
    key_parts = parts_below_settings(key, program)
    place(os.path.join(lineage, "privkey.pem"), key_parts, settings_fd, 0o600, key)
    place(os.path.join(lineage, "fullchain.pem"), cert_parts, settings_fd, 0o644, cert)
    port = server_port(settings_text, program)
    if ask_reload(port):
        print("%s%s and %s replaced; the server on port %s reloaded them" % (PREFIX, cert, key, port))
        return 0
    print("%s%s and %s replaced, but the server on port %s did not answer; restart it"
          % (PREFIX, cert, key, port), file=sys.stderr)
    return 1


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Refusal as refusal:
        print(PREFIX + str(refusal), file=sys.stderr)
        sys.exit(1)
    except OSError as e:
        print("%s%s: %s" % (PREFIX, e.filename or "", e.strerror), file=sys.stderr)
        sys.exit(1)
