#include "Playback/Model/Tracks/TrackLabel.hpp"

#include "Policy/AppPolicy.hpp"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace orvan::TrackLabel {

namespace {

QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Marks belong to the letter before them, so a decomposed accent does not
// split a word in two.
bool isWordCharacter(char32_t character)
{
    return QChar::isLetterOrNumber(character) || QChar::isMark(character);
}

// A text cut into maximal runs of word characters and the single separator
// characters between them, in order, so that joining the pieces gives the
// text back unchanged.
struct Piece {
    QString text;
    bool isWord = false;
};

std::vector<Piece> pieces(const QString& text)
{
    std::vector<Piece> result;
    for (char32_t character : text.toUcs4()) {
        const bool word = isWordCharacter(character);
        const QString piece = QString::fromUcs4(&character, 1);
        if (word && !result.empty() && result.back().isWord) {
            result.back().text += piece;
        } else {
            result.push_back({ piece, word });
        }
    }
    return result;
}

// " w1 w2 … wn ": lower-cased words between single spaces, so that a
// substring search matches whole words in order only.
QString wordSequence(const QString& text)
{
    QString sequence = QStringLiteral(" ");
    for (const Piece& piece : pieces(text.toLower())) {
        if (piece.isWord) {
            sequence += piece.text + QLatin1Char(' ');
        }
    }
    return sequence;
}

QString expandVoiceOverLabels(const QString& title)
{
    const auto& labels = AppPolicy::Playback::voiceOverLabels();
    QString result;
    for (const Piece& piece : pieces(title)) {
        if (piece.isWord) {
            const auto label = labels.find(utf8(piece.text.toUpper()));
            if (label != labels.end()) {
                result += qt(label->second);
                continue;
            }
        }
        result += piece.text;
    }
    return result;
}

// English names from the locale data (CLDR), in its standard form:
// "zh-Hans" reads "Chinese (Simplified)", "pt-BR" "Portuguese (Brazil)".
// Without substitution, so a code the data does not know gives no name rather
// than the code back.
const icu::LocaleDisplayNames* englishNames()
{
    static const std::unique_ptr<icu::LocaleDisplayNames> names = [] {
        UDisplayContext contexts[] = { UDISPCTX_STANDARD_NAMES, UDISPCTX_NO_SUBSTITUTE };
        return std::unique_ptr<icu::LocaleDisplayNames>(
            icu::LocaleDisplayNames::createInstance(icu::Locale::getEnglish(), contexts, 2));
    }();
    return names.get();
}

QString qt(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The code as a locale identifier ("pt-BR"), else its language alone ("en"
// of "en-QQ"). Taken as given, not canonicalized: that would turn "tl"
// (Tagalog) into "fil" (Filipino). The locale data names ISO 639-2 codes such
// as "fre" and "ger" as they are.
QString nameOfKnownCode(const QString& code)
{
    const icu::LocaleDisplayNames* names = englishNames();
    const icu::Locale locale(code.toUtf8().constData());
    if (names == nullptr || locale.isBogus()) {
        return {};
    }
    icu::UnicodeString name;
    if (names->localeDisplayName(locale, name); !name.isBogus() && !name.isEmpty()) {
        return qt(name);
    }
    name.setToBogus();
    if (names->languageDisplayName(locale.getLanguage(), name); !name.isBogus() && !name.isEmpty()) {
        return qt(name);
    }
    return {};
}

QString nameOf(const std::optional<std::string>& code)
{
    if (!code) {
        return {};
    }
    const QString trimmed = qt(*code).trimmed();
    if (trimmed.isEmpty() || trimmed.toLower() == QStringLiteral("und")) {
        return {};
    }
    if (QString name = nameOfKnownCode(trimmed); !name.isEmpty()) {
        return name;
    }
    return trimmed;
}

} // namespace

std::string languageName(const std::optional<std::string>& code)
{
    return utf8(nameOf(code));
}

std::string make(std::string_view title, const std::optional<std::string>& language,
    std::string_view fallback, Flags flags)
{
    QStringList details;
    if (QString name = nameOf(language); !name.isEmpty()) {
        details << name;
    }
    if (flags.isForced) {
        details << QStringLiteral("Forced");
    }
    if (flags.isHearingImpaired) {
        details << QStringLiteral("(SDH)");
    }
    const QString detailsText = details.join(QLatin1Char(' '));

    QString shownTitle = qt(title);
    if (!flags.isFilename) {
        // A title that only repeats the details ("English (Forced)") adds nothing.
        if (!detailsText.isEmpty() && wordSequence(shownTitle).contains(wordSequence(detailsText))) {
            return utf8(detailsText);
        }
        shownTitle = expandVoiceOverLabels(shownTitle);
    }

    QStringList parts;
    if (!detailsText.isEmpty()) {
        parts << detailsText;
    }
    if (QString trimmed = shownTitle.trimmed(); !trimmed.isEmpty()) {
        parts << trimmed;
    }
    if (parts.isEmpty()) {
        return std::string(fallback);
    }
    return utf8(parts.join(QStringLiteral(": ")));
}

} // namespace orvan::TrackLabel
