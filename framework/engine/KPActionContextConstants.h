/*
 * Holds the literal texts from which variable references and macros are recognised and built,
 * together with exception names and the keys and extensions for stored contexts. Each constant is
 * an inline constexpr pointer, so including the header in many translation units still yields one
 * definition. Comparing two of them with == compares addresses, so turn one side into a string
 * type first. Some texts are equal to others or are prefixes of them, so a match has to consider
 * its position and the longer candidates.
 */
#pragma once

// The vocabulary of variable references and macros.

// Scope prefixes and their separators.
inline constexpr const char* VAR_PREFIX = ":";
// Alternative spelling of the ":" separator: the filter helpers turn "a__limit" into "a:limit"
// before they read the variable.
inline constexpr const char* VAR_PREFIX_ALT = "__";
inline constexpr const char* VAR_PREFIX_LOCAL = "a";
inline constexpr const char* VAR_PREFIX_LOCAL_ALT = "a__";
inline constexpr const char* VAR_PREFIX_FAMILY = "f";
inline constexpr const char* VAR_PREFIX_FAMILY_ALT = "f__";
inline constexpr const char* VAR_PREFIX_SYSTEM = "s";
inline constexpr const char* VAR_PREFIX_SYSTEM_ALT = "s__";
// Starts with "s:", the system prefix and its separator, so a test for that scope also matches
// here; test the longer text first to tell the two apart.
inline constexpr const char* VAR_PREFIX_KEYCHAIN = "s:sec:";
inline constexpr const char* VAR_PREFIX_TEXT_EXPANDER = "s:te:";

// Macros and operators.
inline constexpr const char* VAR_MACRO_START = "$(";
inline constexpr const char* VAR_MACRO_END = ")";
inline constexpr const char* OP_CHOICE = "|";
inline constexpr const char* OP_CHOICE_LATEST = "?";
inline constexpr const char* OP_ASSIGN = "=";
inline constexpr const char* FORMAT_SPECIFIER = "%";
inline constexpr const char* DATE_TIMEZONE_FORMAT_DELIMITER = "@";
inline constexpr const char* OP_PROPERTY_ACCESS = ".";
inline constexpr const char* OP_INDIRECT_ADDRESSING = "*";
// Same text as OP_INDIRECT_ADDRESSING; the character alone does not say which of the two is meant.
inline constexpr const char* OP_DOUBLE_EXPAND = "*";
inline constexpr const char* OP_RAW_VALUE = "~";
inline constexpr const char* OP_APPEND = "+";
// Contains OP_APPEND, so a plain search for "+" also hits this operator.
inline constexpr const char* OP_PREPEND = "(+)";
inline constexpr const char* VAR_VOID = "-";
inline constexpr const char* DELIMITER_VARIABLE = ",";

// Reserved names.
inline constexpr const char* VAR_IN = "$in";
inline constexpr const char* VAR_IN_ALT = "input";
inline constexpr const char* VAR_OUT = "$out";
inline constexpr const char* VAR_CURRENT = "$current";
inline constexpr const char* VAR_ACTION_IN = "action_in";
inline constexpr const char* VAR_ACTION_IN_ALT = "$action_in";
inline constexpr const char* VAR_ELEMENT = "$element";
inline constexpr const char* VAR_SELF = "self";
// Begins with the text of VAR_IN, so compare whole names, not prefixes.
inline constexpr const char* VAR_IN_PREDICATE = "$inP";
inline constexpr const char* VAR_INTERNAL_PREFIX = "$";
inline constexpr const char* OWN_VAR_PREFIX = "@";
inline constexpr const char* VAR_UID = "$uid";
inline constexpr const char* VAR_ACTION_UID = "$actionUID";
inline constexpr const char* VAR_LOCAL_ACTION_UID = "a:actionUID";
inline constexpr const char* VAR_ERRORS = "$errors";
inline constexpr const char* VAR_CHOICE_VALUE = "$choiceValue";
inline constexpr const char* VAR_CHOICE_NAME = "$choiceName";
// True in a run whose caller answers the loop guard's question "Yes" whenever it would be asked
// (`orvex run --yes`); outside input never sets it.
inline constexpr const char* VAR_CONTINUE_LOOPS = "orvex-continue-loops";

// The exceptions of resolution and assignment.
inline constexpr const char* MACRO_VARIABLE_NOT_FOUND_EXCEPTION = "MacroVariableNotFoundException";
inline constexpr const char* VARIABLE_UPDATE_EXCEPTION = "VariableUpdateException";

// File extensions and defaults keys of the stored contexts.
inline constexpr const char* EXT_RUNTIME_CONTEXT = "runtimeContext";
inline constexpr const char* EXT_FAMILY_CONTEXT = "familyContext";
inline constexpr const char* ACTION_CONTEXT_USER_DEFAULTS_KEY_SYSTEM = "$systemActionContext";
inline constexpr const char* ACTION_CONTEXT_USER_DEFAULTS_KEY_FAMILY = "$familyActionContext";
