// The teacher's pages' style and script, and the privacy page's text.
#include <string>

namespace klas {

std::string TeacherCss() {
  return R"(:root { color-scheme: light; font-family: system-ui, sans-serif; line-height: 1.5; }
body { margin: 0; color: #111; background: #f6f6f2; }
header { display: flex; flex-wrap: wrap; align-items: center; gap: 1rem; padding: .5rem 1rem; background: #003d66; color: #fff; }
header a, header button { color: #fff; }
.brand { font-weight: bold; margin: 0; }
nav { display: flex; flex-wrap: wrap; gap: 1rem; align-items: center; }
main { max-width: 60rem; margin: 0 auto; padding: 1rem; }
a { color: #004a80; }
a:focus, button:focus, input:focus, textarea:focus { outline: 3px solid #e07000; outline-offset: 2px; }
.skip { position: absolute; left: -999px; }
.skip:focus { left: 1rem; top: 1rem; background: #fff; color: #000; padding: .5rem; }
table { border-collapse: collapse; width: 100%; background: #fff; margin: 1rem 0; }
caption { text-align: left; font-weight: bold; padding: .3rem 0; }
th, td { border: 1px solid #bbb; padding: .4rem .6rem; text-align: left; }
.card { background: #fff; border: 1px solid #bbb; padding: .5rem 1rem; margin: 1rem 0; }
label { display: block; font-weight: 600; }
label.inline { display: inline; font-weight: normal; margin-left: .4rem; }
input:not([type=checkbox]):not([type=file]), textarea { width: 100%; max-width: 30rem; font: inherit; padding: .4rem; box-sizing: border-box; }
textarea { max-width: 100%; }
button { font: inherit; padding: .45rem 1rem; min-height: 44px; cursor: pointer; }
header button { background: transparent; border: 1px solid #fff; min-height: 36px; }
form.inline { display: inline; }
.notice { background: #e6f3e6; border-left: 4px solid #2a7d2a; padding: .5rem 1rem; }
ul.cards { list-style: none; padding: 0; display: grid; grid-template-columns: repeat(auto-fill, minmax(16rem, 1fr)); gap: 1rem; }
.login-card { background: #fff; border: 2px dashed #555; padding: 1rem; break-inside: avoid; text-align: center; }
.login-card .who { font-size: 1.3rem; font-weight: bold; margin: 0 0 .5rem; }
.login-card .who span { font-size: 1rem; font-weight: normal; }
.login-card .code { font-family: monospace; font-size: 1.4rem; letter-spacing: .1em; }
.login-card .link { font-size: .8rem; word-break: break-all; }
svg.qr { width: 10rem; height: 10rem; }
@media print { header, .noprint, .skip { display: none; } body { background: #fff; } main { max-width: none; } }
)";
}

std::string TeacherJs() {
  return R"('use strict';
// A CSV file chosen on the class page goes into the names field, so the
// form sends it as text (the server reads no uploads).
document.addEventListener('change', (event) => {
  const input = event.target;
  if (!(input instanceof HTMLInputElement) || input.type !== 'file' || !input.dataset.fills) return;
  const target = document.getElementById(input.dataset.fills);
  const file = input.files && input.files[0];
  if (!target || !file) return;
  file.text().then((text) => { target.value = text; target.focus(); });
});
)";
}

std::string PrivacyHtml() {
  return R"(<p>Deze server (weegklas) bewaart het werk van leerlingen in WEEG, zodat hun leraar het kan bekijken en de klas
één Zakreken-scorelijst deelt. De school is verantwoordelijk voor deze gegevens (de AVG); de server draait bij de
school of in opdracht van de school.</p>
<h2>Wat bewaard wordt</h2>
<ul>
<li><strong>Leerlingen:</strong> de naam die de leraar invoerde, de klas, en een versleutelde vorm van de
aanmeldcode. Geen e-mailadres, geen geboortedatum, geen ander gegeven.</li>
<li><strong>Sessies:</strong> per keer dat een leerling aangemeld WEEG gebruikt: wanneer die begon, en het journaal
ervan: welke toets op welk moment werd ingedrukt, precies zoals de pagina het stuurde. Daaruit maakt WEEG de
overzichten voor de leraar; er wordt niets anders over de leerling afgeleid of bewaard.</li>
<li><strong>De scorelijst</strong> van Zakreken per klas, met de namen die de spelers intypten.</li>
<li><strong>Accounts</strong> van leraren en de beheerder: naam en een onleesbaar gemaakt wachtwoord (Argon2id).</li>
<li><strong>Aanmeldingen</strong> van apparaten, tot er wordt afgemeld (een cookie, alleen voor deze server).</li>
<li><strong>Het toegangslog:</strong> welke leraar wanneer gegevens van welke leerling bekeek, downloadde of
verwijderde. De beheerder kan dit lezen.</li>
</ul>
<p>IP-adressen worden niet bewaard: alleen het geheugen van de server houdt ze kort bij, om het raden van codes en
wachtwoorden af te remmen.</p>
<h2>Waarom</h2>
<p>Zodat de leraar kan zien hoe een leerling vergelijkingen oplost en waar die vastloopt, en zodat leerlingen op elk
apparaat verder kunnen werken.</p>
<h2>Hoe lang</h2>
<p>Sessies van een schooljaar worden op 1 augustus na dat schooljaar gewist; de server doet dit elke dag
vanzelf. Leerlingen en klassen blijven tot de leraar of de beheerder ze verwijdert.</p>
<h2>Inzien en verwijderen</h2>
<p>Een leerling of ouder kan de leraar vragen om alle gegevens van die leerling: de leraar downloadt ze in één keer
(journalen en een CSV). De leraar kan een leerling met al zijn of haar sessies ook verwijderen. Vragen gaan naar de
school.</p>
)";
}

}  // namespace klas
