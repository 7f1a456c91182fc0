#pragma once

// SCPI's notation for a command header, written once per command: the long form of each
// node with its short form in capitals, optional nodes in brackets, a query ending in '?'
// ("MEASure[:SCALar]:VOLTage[:DC]?"). A header as a client sends it matches when each of its
// nodes is the short or the long form of a node, in any case, and only optional nodes are
// left out.

#include <string_view>

namespace pelmora::ctl {

// Whether word is the short or the long form of the mnemonic ("VOLT" and "voltage" of
// "VOLTage"; not "VOLTA").
bool MnemonicMatches(std::string_view mnemonic, std::string_view word);

// pattern in the notation above; header as sent, with or without a leading ':'. Common
// commands ("*IDN?") match their one form in any case.
bool HeaderMatches(std::string_view pattern, std::string_view header);

}  // namespace pelmora::ctl
