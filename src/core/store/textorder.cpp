#include "textorder.h"

#include "database.h"

#include <QCollator>
#include <QLocale>

#include <string>
#include <unordered_map>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

const char CollationName[] = "PINYIN";

// Sorting a long list compares the same few texts again and again: each text's sort key is made once.
class PinyinCollation
{
public:
    PinyinCollation()
        : m_collator(TextOrder::collator())
    {
    }

    int compare(const char *a, int aSize, const char *b, int bSize)
    {
        // The second lookup may empty the cache: the first key is held by value.
        const QCollatorSortKey &first = keyOf(std::string(a, size_t(aSize)));
        const QCollatorSortKey firstCopy = first;
        return firstCopy.compare(keyOf(std::string(b, size_t(bSize))));
    }

private:
    const QCollatorSortKey &keyOf(std::string &&text)
    {
        const auto found = m_keys.find(text);
        if (found != m_keys.end())
            return found->second;
        // A list of many different texts keeps a bounded memory.
        if (m_keys.size() >= MaxKeys)
            m_keys.clear();
        QCollatorSortKey key = m_collator.sortKey(QString::fromUtf8(text.data(), qsizetype(text.size())));
        return m_keys.emplace(std::move(text), std::move(key)).first->second;
    }

    static constexpr size_t MaxKeys = 50000;
    QCollator m_collator;
    std::unordered_map<std::string, QCollatorSortKey> m_keys;
};

int comparePinyin(void *collation, int aSize, const void *a, int bSize, const void *b)
{
    return static_cast<PinyinCollation *>(collation)->compare(static_cast<const char *>(a), aSize,
                                                             static_cast<const char *>(b), bSize);
}

void destroyPinyin(void *collation)
{
    delete static_cast<PinyinCollation *>(collation);
}

} // namespace

namespace TextOrder {

QCollator collator()
{
    QCollator pinyin(QLocale(QLocale::Chinese, QLocale::China));
    pinyin.setNumericMode(true);
    return pinyin;
}

QString collateClause()
{
    return u" COLLATE "_s + QLatin1StringView(CollationName);
}

void registerOn(sqlite3 *connection)
{
    auto *collation = new PinyinCollation;
    const int rc = sqlite3_create_collation_v2(connection, CollationName, SQLITE_UTF8, collation, comparePinyin,
                                               destroyPinyin);
    if (rc != SQLITE_OK) {
        delete collation;
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(connection)));
    }
}

} // namespace TextOrder
