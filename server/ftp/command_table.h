// The commands the engine knows, with what each needs before it may run.
//
// Security: every command that names a file or folder is in this table with
// `path` set, and the engine hands only the filter's rewritten parameter to
// it. Aliases (XCWD, XMKD, ...) are folded to their standard verb before the
// filter runs, so a check cannot be dodged by spelling a command differently.
#pragma once

#include <string_view>

namespace qh::ftp {

enum class Verb {
  User, Pass, Quit, Syst, Feat, Opts, Noop, Help, Stat, Allo,
  Pwd, Cwd, Cdup, Type, Mode, Stru,
  Pasv, Epsv, Port, Eprt, Rest, Abor,
  List, Nlst, Mlsd, Mlst, Retr, Stor, Appe, Stou,
  Dele, Mkd, Rmd, Rnfr, Rnto, Size, Mdtm,
};

struct CommandInfo {
  std::string_view name;  // the standard verb, as the filter sees it
  Verb verb;
  bool needs_login;       // refused with 530 before USER and PASS
  bool needs_argument;    // refused with 501 when the argument is empty
};

// The command for an upper-case verb (aliases folded); nullptr when unknown.
const CommandInfo* FindCommand(std::string_view verb);

}  // namespace qh::ftp
