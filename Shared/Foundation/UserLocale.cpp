/*
 * Turns the locale settings of the environment into an English display name. UserLocale picks the
 * variable that counts, LocaleKey cuts its value down to language, region and modifier, and
 * GetUserLocaleName looks the result up in a constant table. The environment is read afresh on
 * each call and nothing is cached.
 */
#include "Shared/Foundation/UserLocale.h"

#include <array>
#include <cstdlib>

namespace
{
// One table row. A null posixName marks a name that no environment value can select; the lookup
// has to test for it before comparing.
struct LocaleRow
{
  const char* posixName; // language_REGION as LANG spells it, or nullptr where none matches
  const char* name;
};

// The locale names the log reports, in the order they are searched.
constexpr std::array<LocaleRow, 105> kLocales = {{
  {"ar_SA", "Arabic (Saudi Arabia)"}, {"ar_IQ", "Arabic (Iraq)"}, {"ar_EG", "Arabic (Egypt)"},
  {"ar_LY", "Arabic (Libya)"}, {"ar_DZ", "Arabic (Algeria)"}, {"ar_MA", "Arabic (Morocco)"},
  {"ar_TN", "Arabic (Tunisia)"}, {"ar_OM", "Arabic (Oman)"}, {"ar_YE", "Arabic (Yemen)"},
  {"ar_SY", "Arabic (Syria)"}, {"ar_JO", "Arabic (Jordan)"}, {"ar_LB", "Arabic (Lebanon)"},
  {"ar_KW", "Arabic (Kuwait)"}, {"ar_AE", "Arabic (U.A.E.)"}, {"ar_BH", "Arabic (Bahrain)"},
  {"ar_QA", "Arabic (Qatar)"}, {"bg_BG", "Bulgarian"}, {"ca_ES", "Catalan"}, {"zh_TW", "Chinese (Taiwan)"},
  {"zh_CN", "Chinese (PRC)"}, {"zh_HK", "Chinese (Hong Kong SAR)"}, {"zh_SG", "Chinese (Singapore)"},
  {"cs_CZ", "Czech"}, {"da_DK", "Danish"}, {"de_DE", "German (Standard)"}, {"de_CH", "German (Swiss)"},
  {"de_AT", "German (Austrian)"}, {"de_LU", "German (Luxembourg)"}, {"de_LI", "German (Liechtenstein)"},
  {"el_GR", "Greek"}, {"en_US", "English (United States)"}, {"en_GB", "English (United Kingdom)"},
  {"en_AU", "English (Australian)"}, {"en_CA", "English (Canadian)"}, {"en_NZ", "English (New Zealand)"},
  {"en_IE", "English (Ireland)"}, {"en_ZA", "English (South Africa)"}, {"en_JM", "English (Jamaica)"},
  {"en_AG", "English (Caribbean)"}, {"en_BZ", "English (Belize)"}, {"en_TT", "English (Trinidad)"},
  {nullptr, "Spanish (Traditional Sort)"}, {"es_MX", "Spanish (Mexican)"}, {"es_ES", "Spanish (Modern Sort)"},
  {"es_GT", "Spanish (Guatemala)"}, {"es_CR", "Spanish (Costa Rica)"}, {"es_PA", "Spanish (Panama)"},
  {"es_DO", "Spanish (Dominican Republic)"}, {"es_VE", "Spanish (Venezuela)"}, {"es_CO", "Spanish (Colombia)"},
  {"es_PE", "Spanish (Peru)"}, {"es_AR", "Spanish (Argentina)"}, {"es_EC", "Spanish (Ecuador)"},
  {"es_CL", "Spanish (Chile)"}, {"es_UY", "Spanish (Uruguay)"}, {"es_PY", "Spanish (Paraguay)"},
  {"es_BO", "Spanish (Bolivia)"}, {"es_SV", "Spanish (El Salvador)"}, {"es_HN", "Spanish (Honduras)"},
  {"es_NI", "Spanish (Nicaragua)"}, {"es_PR", "Spanish (Puerto Rico)"}, {"fi_FI", "Finnish"},
  {"fr_FR", "French (Standard)"}, {"fr_BE", "French (Belgian)"}, {"fr_CA", "French (Canadian)"},
  {"fr_CH", "French (Swiss)"}, {"fr_LU", "French (Luxembourg)"}, {"he_IL", "Hebrew"}, {"hu_HU", "Hungarian"},
  {"is_IS", "Icelandic"}, {"it_IT", "Italian (Standard)"}, {"it_CH", "Italian (Swiss)"}, {"ja_JP", "Japanese"},
  {"ko_KR", "Korean"}, {nullptr, "Korean (Johab)"}, {"nl_NL", "Dutch (Standard)"}, {"nl_BE", "Dutch (Belgian)"},
  {"nb_NO", "Norwegian (Bokmal)"}, {"nn_NO", "Norwegian (Nynorsk)"}, {"pl_PL", "Polish"},
  {"pt_BR", "Portuguese (Brazil)"}, {"pt_PT", "Portuguese (Portugal)"}, {"ro_RO", "Romanian"},
  {"ru_RU", "Russian"}, {"hr_HR", "Croatian"}, {"sr_RS@latin", "Serbian (Latin)"}, {"sr_RS", "Serbian (Cyrillic)"},
  {"sk_SK", "Slovak"}, {"sq_AL", "Albanian"}, {"sv_SE", "Swedish"}, {"sv_FI", "Swedish (Finland)"},
  {"th_TH", "Thai"}, {"tr_TR", "Turkish"}, {"id_ID", "Indonesian"}, {"uk_UA", "Ukrainian"},
  {"be_BY", "Belarusian"}, {"sl_SI", "Slovenian"}, {"et_EE", "Estonian"}, {"lv_LV", "Latvian"},
  {"lt_LT", "Lithuanian"}, {"fa_IR", "Farsi"}, {"vi_VN", "Vietnamese"}, {"eu_ES", "Basque"},
  {"af_ZA", "Afrikaans"}, {"fo_FO", "Faeroese"},
}};

// "en_US.UTF-8" -> "en_US"; "sr_RS.UTF-8@latin" -> "sr_RS@latin".
std::string LocaleKey(std::string value)
{
  // The modifier is set aside before the encoding is cut, since it follows the dot and would be
  // lost with it: "sr_RS.UTF-8@latin" splits into "sr_RS.UTF-8" and "@latin", the first shrinks to
  // "sr_RS", and the two are joined again.
  std::string modifier;
  size_t at = value.find('@');
  if (at != std::string::npos)
  {
    modifier = value.substr(at);
    value.resize(at);
  }
  // A value without an encoding, such as "en_US", passes through unchanged.
  size_t dot = value.find('.');
  if (dot != std::string::npos)
    value.resize(dot);
  return value + modifier;
}

// Follows the POSIX precedence for messages: LC_ALL overrides LC_MESSAGES, which overrides LANG.
std::string UserLocale()
{
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
  {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset, so the search moves on to the next one.
    if (value && *value)
      return LocaleKey(value);
  }
  return "";
}
} // namespace

// Compares the whole key exactly, case included, which keeps "sr_RS" and "sr_RS@latin" apart.
// Values such as "C" or "POSIX" have no row and give "Unknown".
std::string GetUserLocaleName()
{
  std::string key = UserLocale();
  for (const LocaleRow& row : kLocales)
  {
    // The null test comes first because comparing a string with a null pointer is undefined.
    if (row.posixName && key == row.posixName)
      return row.name;
  }
  return "Unknown";
}
