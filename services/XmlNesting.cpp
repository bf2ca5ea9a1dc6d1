/*
 * Counts open elements token by token, stopping at the first too deep.
 */
#include "services/XmlNesting.h"

#include <QByteArray>
#include <QXmlStreamReader>

bool xmlNestedDeeperThan(const QByteArray& text, int limit)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    // A parse error also ends the loop, giving false.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // With limit 2, a third open element returns true.
            if (++depth > limit)
                return true;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return false;
}
