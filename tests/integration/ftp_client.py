#!/usr/bin/env python3
"""Drives an FTP server with Python's ftplib for the integration tests.

usage: ftp_client.py [HOST]:PORT USER PASSWORD STEP...

HOST is 127.0.0.1 when left out; an IPv6 host is written in brackets
("[::1]:2121"), and ftplib then uses EPSV and EPRT for data connections.

Each step prints "> STEP" and then what came of it; a refused command prints
"! " and the server's reply, so a test reads one text and looks for lines.
  raw:COMMAND            send a command, print its reply
  list:PATH / nlst:PATH / mlsd:PATH   a listing (PATH may be empty)
  get:REMOTE:LOCAL[:OFFSET]  download (from OFFSET with REST)
  put:LOCAL:REMOTE / append:LOCAL:REMOTE / unique:LOCAL   STOR, APPE, STOU
  abort:REMOTE           start a download, take a little of it, then ABOR
  active / passive       the data connection mode of the next transfers
"""
import ftplib
import sys


def step(ftp, text):
    kind, _, rest = text.partition(":")
    if kind == "raw":
        print(ftp.sendcmd(rest))
    elif kind in ("list", "nlst", "mlsd"):
        lines = []
        ftp.retrlines((kind.upper() + " " + rest).strip(), lines.append)
        for line in lines:
            print(line)
    elif kind == "get":
        parts = rest.split(":")
        offset = int(parts[2]) if len(parts) > 2 else None
        with open(parts[1], "ab" if offset else "wb") as out:
            print(ftp.retrbinary("RETR " + parts[0], out.write, rest=offset))
    elif kind in ("put", "append"):
        local, remote = rest.split(":")
        with open(local, "rb") as data:
            print(ftp.storbinary(("STOR " if kind == "put" else "APPE ") + remote, data))
    elif kind == "unique":
        with open(rest, "rb") as data:
            conn, _ = ftp.ntransfercmd("STOU")
            print(ftp.lastresp)
            conn.sendall(data.read())
            conn.close()
            print(ftp.voidresp())
    elif kind == "abort":
        conn = ftp.transfercmd("RETR " + rest)
        conn.recv(1000)
        reply = ftp.abort()
        print(reply)
        if reply.startswith("426"):
            print(ftp.getresp())
        conn.close()
    elif kind == "active":
        ftp.set_pasv(False)
    elif kind == "passive":
        ftp.set_pasv(True)
    else:
        raise SystemExit("unknown step " + text)


def main():
    host, _, port = sys.argv[1].rpartition(":")
    host = host.strip("[]") or "127.0.0.1"
    user, password = sys.argv[2], sys.argv[3]
    ftp = ftplib.FTP()
    print(ftp.connect(host, int(port), timeout=10))
    print(ftp.login(user, password))
    for text in sys.argv[4:]:
        print("> " + text)
        try:
            step(ftp, text)
        except ftplib.all_errors as error:
            print("! " + str(error))
    ftp.quit()


if __name__ == "__main__":
    main()
