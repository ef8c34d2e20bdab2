#pragma once
// Text helpers that cut what the client needs out of the service's pages: marker-delimited
// pieces, tag attributes, links, HTML entities, form fields, JSON escapes and the session
// tokens of the signed-in page. The service has no API; every answer is HTML, JavaScript or
// JSON read by searching for fixed markers.
//
// All searches are plain substring searches, case-sensitive unless a name says otherwise.
// Every helper runs in time linear in its input and never fails: a missing marker gives an
// empty result (or the stated default), an escape that does not decode stays as it is.
//
// The helpers live in one file each by what they read: TextPieces.h (marker-delimited pieces,
// names), HtmlText.h (tags, links, entities, forms), JsonText.h (escapes, JSON strings) and
// ServicePages.h (the tokens and addresses of the service's pages).
#include "session/HtmlText.h"
#include "session/JsonText.h"
#include "session/ServicePages.h"
#include "session/TextPieces.h"
