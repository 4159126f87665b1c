/*
 * Maps each spelling a client may send, aliases included, to its CommandInfo by a linear search of
 * a constant table. Alias rows such as XPWD or XRMD carry the standard name and Verb, so a caller
 * sees one command per meaning whichever spelling arrived.
 */
#include "server/ftp/command_table.h"

namespace qh::ftp {

namespace {

// spelling is what is matched against the client's verb; info.name differs from it only in alias
// rows.
struct Entry {
  std::string_view spelling;
  CommandInfo info;
};

// Each CommandInfo reads name, verb, needs_login, needs_argument; for example XMKD gives name MKD,
// Verb::Mkd, login required and an argument required, while USER and OPTS require an argument but
// no login.
constexpr Entry kCommands[] = {
    {"USER", {"USER", Verb::User, false, true}},  {"PASS", {"PASS", Verb::Pass, false, false}},
    {"QUIT", {"QUIT", Verb::Quit, false, false}}, {"SYST", {"SYST", Verb::Syst, false, false}},
    {"FEAT", {"FEAT", Verb::Feat, false, false}}, {"OPTS", {"OPTS", Verb::Opts, false, true}},
    {"NOOP", {"NOOP", Verb::Noop, false, false}}, {"HELP", {"HELP", Verb::Help, false, false}},
    {"STAT", {"STAT", Verb::Stat, true, false}},  {"ALLO", {"ALLO", Verb::Allo, true, false}},
    {"PWD", {"PWD", Verb::Pwd, true, false}},     {"XPWD", {"PWD", Verb::Pwd, true, false}},
    {"CWD", {"CWD", Verb::Cwd, true, false}},     {"XCWD", {"CWD", Verb::Cwd, true, false}},
    {"CDUP", {"CDUP", Verb::Cdup, true, false}},  {"XCUP", {"CDUP", Verb::Cdup, true, false}},
    {"TYPE", {"TYPE", Verb::Type, true, true}},   {"MODE", {"MODE", Verb::Mode, true, true}},
    {"STRU", {"STRU", Verb::Stru, true, true}},   {"PASV", {"PASV", Verb::Pasv, true, false}},
    {"EPSV", {"EPSV", Verb::Epsv, true, false}},  {"PORT", {"PORT", Verb::Port, true, true}},
    {"EPRT", {"EPRT", Verb::Eprt, true, true}},   {"REST", {"REST", Verb::Rest, true, true}},
    {"ABOR", {"ABOR", Verb::Abor, true, false}},  {"LIST", {"LIST", Verb::List, true, false}},
    {"NLST", {"NLST", Verb::Nlst, true, false}},  {"MLSD", {"MLSD", Verb::Mlsd, true, false}},
    {"RETR", {"RETR", Verb::Retr, true, true}},   {"STOR", {"STOR", Verb::Stor, true, true}},
    {"APPE", {"APPE", Verb::Appe, true, true}},   {"STOU", {"STOU", Verb::Stou, true, false}},
    {"DELE", {"DELE", Verb::Dele, true, true}},   {"MKD", {"MKD", Verb::Mkd, true, true}},
    {"XMKD", {"MKD", Verb::Mkd, true, true}},     {"RMD", {"RMD", Verb::Rmd, true, true}},
    {"XRMD", {"RMD", Verb::Rmd, true, true}},     {"RNFR", {"RNFR", Verb::Rnfr, true, true}},
    {"RNTO", {"RNTO", Verb::Rnto, true, true}},   {"SIZE", {"SIZE", Verb::Size, true, true}},
    {"MDTM", {"MDTM", Verb::Mdtm, true, true}},   {"MLST", {"MLST", Verb::Mlst, true, false}},
};

}  // namespace

// Matching is exact and case-sensitive, so the verb must already be upper case; the returned
// pointer points into static storage and stays valid.
const CommandInfo* FindCommand(std::string_view verb) {
  for (const Entry& e : kCommands)
    if (e.spelling == verb) return &e.info;
  return nullptr;
}

}  // namespace qh::ftp
