// The report's print styles: white A4 page boxes whatever the application's theme, the
// colours printed exactly as shown.
export const REPORT_STYLE = `
@page { size: A4; margin: 0; }
html, body { margin: 0; padding: 0; }
body { background: #E5E7EB; color: #111827; font: 11px/1.6 "Helvetica Neue", Arial, sans-serif;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.rp-page { box-sizing: border-box; width: 210mm; height: 1122px; padding: 10mm 12mm; background: #FFFFFF;
  margin: 0 auto 12px; display: flex; flex-direction: column; overflow: hidden; break-after: page; page-break-after: always; }
.rp-page:last-child { break-after: auto; page-break-after: auto; }
@media print { body { background: #FFFFFF; } .rp-page { margin: 0; } }
.rp-body { flex: 1 1 auto; min-height: 0; overflow: hidden; }
.rp-strip { display: flex; justify-content: space-between; align-items: center; margin-bottom: 10px; }
.rp-brand { display: flex; align-items: center; gap: 10px; }
.rp-brand img { height: 34px; max-width: 120px; object-fit: contain; }
.rp-brand b { display: block; font-size: 15px; line-height: 1.2; }
.rp-brand span { font-size: 9px; color: #6B7280; }
.rp-date { text-align: right; font-size: 10px; color: #374151; }
.rp-count { font-weight: 700; }
.rp-card { background: #111827; color: #F9FAFB; border-radius: 10px; padding: 12px 16px; display: grid;
  grid-template-columns: 1.4fr 1fr 1fr; gap: 12px; align-items: center; margin-bottom: 10px; break-inside: avoid; }
.rp-session { font-size: 18px; font-weight: 800; color: #F97316; line-height: 1.2; }
.rp-event { color: #FBBF24; font-weight: 700; }
.rp-type { color: #FB923C; font-size: 9px; text-transform: uppercase; }
.rp-circuit { text-align: center; text-transform: uppercase; letter-spacing: .8px; font-weight: 700; }
.rp-outline { display: block; margin: 0 auto 2px; }
.rp-clocks { text-align: right; font-size: 10px; }
.rp-clocks b { font-family: "IBM Plex Mono", monospace; font-size: 12px; }
.rp-number { font-size: 28px; font-weight: 800; color: #F97316; line-height: 1.1; }
.rp-figures { display: grid; grid-template-columns: repeat(5, 1fr); gap: 8px; margin-bottom: 10px; break-inside: avoid; }
.rp-figure { background: #FFF7ED; border: 1px solid #F97316; border-radius: 8px; padding: 6px 8px; text-align: center; }
.rp-figure b { display: block; font-size: 17px; font-weight: 800; }
.rp-figure .rp-mono { font-family: "IBM Plex Mono", monospace; font-size: 14px; }
.rp-figure span { font-size: 8.5px; text-transform: uppercase; letter-spacing: .6px; color: #9A3412; }
h2.rp-title { font-size: 10.5px; font-weight: 700; text-transform: uppercase; letter-spacing: .8px; color: #EA580C;
  border-bottom: 2px solid #FED7AA; margin: 8px 0 6px; padding-bottom: 2px; }
h2.rp-title small { text-transform: none; letter-spacing: 0; color: #6B7280; font-weight: 400; margin-left: 6px; }
.rp-block { break-inside: avoid; }
.rp-chart { display: block; width: 100%; height: auto; }
.rp-legend { font-size: 9px; color: #374151; display: flex; flex-wrap: wrap; gap: 4px 12px; margin: 2px 0 6px; }
.rp-dot { display: inline-block; width: 8px; height: 8px; border-radius: 50%; margin-right: 4px; vertical-align: middle; }

.rp-stintline { display: flex; flex-wrap: wrap; gap: 0 10px; background: #F9FAFB; border: 1px solid #E5E7EB; border-radius: 6px; padding: 5px 8px; font-size: 9.5px; margin: 6px 0; }
.rp-stintline span { white-space: nowrap; }
table.rp-table { width: 100%; border-collapse: collapse; font-size: 9.5px; }
.rp-table th { background: #111827; color: #FFFFFF; padding: 4px 7px; text-align: left; font-weight: 700; }
.rp-table td { padding: 4px 7px; border-bottom: 1px solid #F3F4F6; }
.rp-table tr:nth-child(even) td { background: #FAFAFA; }
.rp-table td:first-child { font-weight: 700; }
.rp-table .rp-num { font-family: "IBM Plex Mono", monospace; text-align: right; white-space: nowrap; }
.rp-table .rp-stint { color: #EA580C; font-weight: 700; }
.rp-table .rp-grey { color: #6B7280; }
.rp-table .rp-strong { font-weight: 700; }
.rp-sigma { border-radius: 4px; padding: 0 4px; }
.rp-sigma-wide { background: #FEE2E2; }
.rp-sigma-mid { background: #FEF9C3; }
table.rp-compact { font-size: 8px; }
.rp-compact th, .rp-compact td { padding: 1px 4px; line-height: 1.25; white-space: nowrap; }
.rp-compact tr.rp-pit td { background: #FFF7ED; }
.rp-compact tr.rp-glitch td { color: #9CA3AF; }
.rp-plan { display: flex; height: 14px; border-radius: 4px; overflow: hidden; margin: 4px 0 6px; }
.rp-plan i { display: block; height: 100%; }
.rp-blocks { display: grid; grid-template-columns: repeat(auto-fill, minmax(118px, 1fr)); gap: 4px; }
.rp-blockcell { border-left: 5px solid; background: #F9FAFB; padding: 3px 6px; font-size: 8.5px; line-height: 1.35; }
.rp-blockcell b { font-size: 9.5px; }
.rp-log p { margin: 0 0 3px; font-size: 9.5px; }
.rp-log time { font-family: "IBM Plex Mono", monospace; color: #6B7280; margin-right: 8px; }
.rp-empty { color: #6B7280; font-style: italic; }
`;
