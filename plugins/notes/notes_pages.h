// The pages of the notes board: head, answers, the message page, the forms and
// the player page. Visitor text (titles, bodies, sender and file names, request
// arguments) is escaped here where it enters a page; language texts, style
// values and fonts are the owner's and go in as they are.
#pragma once

#include <string>
#include <string_view>

#include "plugins/notes/notes_call.h"

namespace qh::notes {

// The value of key in the style sheet's {section=<section>} record.
std::string StyleValue(const NotesRequest& request, std::string_view section,
                       std::string_view key, std::string_view def = {});
// The style's message font tag.
std::string MessageFont(const NotesRequest& request);
// A caption of the lent language table.
std::string Caption(const NotesRequest& request, std::string_view key);

// yellow, orange, pink or red, drawn at random.
std::string RandomColour();
// mag1.gif to mag6.gif, drawn at random.
std::string RandomMagnet();

// The compact XHTML Mobile head with the board's styles, up to the body tag.
// listing selects the wider .read rule of listings.
std::string PageHead(std::string_view caption, std::string_view colour, bool listing);
// A complete text/html answer; no_cache adds the two no-cache lines.
std::string PageAnswer(const NotesRequest& request, std::string_view page, bool no_cache);

// Every `user` of the table, sorted, as a comma text (names with blanks quoted).
std::string UserNameList(const RecordTable& users);

// An argument as it goes into an address inside a page (a query value: "+"
// is written as %2B, since a query reads "+" as a blank).
std::string AddressText(std::string_view text);

// What the message page, the reply links and the forms need to know.
struct MessageView {
  std::string header;   // the message's header record
  std::string body;     // its body as stored
  std::string folder;   // the folder and file arguments as given
  std::string file;
  std::string plist;    // the listing to go back to (empty: none)
  std::string shared;
};

// The page of one opened message.
std::string MessagePage(const NotesRequest& request, const MessageView& view);
// A file without title and from, shown as plain text.
std::string PlainMessageAnswer(const NotesRequest& request, const MessageView& view);

// What a new-message or reply form starts with.
struct FormView {
  std::string header;     // from, magnet, colour, stamp of the message to write
  std::string send_to;    // the preselected receiver
  std::string subject;
  std::string text;
  std::string plist;
  std::string shared;
  bool reply = false;
};
std::string MessageForm(const NotesRequest& request, const FormView& view);
// The upload form; sender is the signed-in user (empty for a visitor). sent:
// a file was just stored, and the page says so above the form.
std::string UploadForm(const NotesRequest& request, std::string_view sender, bool sent = false);
// The page after a message or reply from a desktop browser: the message as
// sent and the word that it went.
std::string ConfirmationPage(const NotesRequest& request, const std::string& header,
                             std::string_view body, bool reply);
// The page that plays the requested file in an embedded player.
std::string PlayerPage(const NotesRequest& request);

}  // namespace qh::notes
