#pragma once

#include <app/render/pdf/pdf_font.h>

// The faces of the printed output, loaded from their files once per process (Qt's font database is
// the process's) and kept, with their metric caches, as long as this object:
// - Roboto Regular, Bold and Italic (the application's face, fonts-roboto);
// - the standard faces Helvetica and Helvetica-Bold as Nimbus Sans Regular and Bold
//   (fonts-urw-base35), which have Helvetica's advance widths. Without those files another sans
//   face takes their place, and a line on standard error says so.
// Every face is embedded in the documents that use it.
class PdfFonts {
public:
    PdfFonts();

    const PdfFont& robotoRegular() const { return m_robotoRegular; }
    const PdfFont& robotoBold() const { return m_robotoBold; }
    const PdfFont& robotoItalic() const { return m_robotoItalic; }
    const PdfFont& helvetica() const { return m_helvetica; }
    const PdfFont& helveticaBold() const { return m_helveticaBold; }

private:
    PdfFont m_robotoRegular;
    PdfFont m_robotoBold;
    PdfFont m_robotoItalic;
    PdfFont m_helvetica;
    PdfFont m_helveticaBold;
};
