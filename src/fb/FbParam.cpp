/*
 * Setters for floating-point values and for text, which is stored converted to Windows-1252 bytes.
 */
#include "fb/FbParam.h"

#include "text/Cp1252.h"

namespace fb {

void FbParam::setAsFloat(double v)
{
    m_kind = Kind::Float;
    m_double = v;
}

void FbParam::setAsString(const QString& v)
{
    m_kind = Kind::String;
    m_text = text::toWindows1252(v);
}

} // namespace fb
