# The phrase tables of the other four languages, row by row (198 rows, as
# the English PHRASES): the word forms differ per colour block (the block
# a slot reads agrees with its noun), so the rows are not translated by
# their English text.

_COLOURS = {
    "fr": {"m": "blanc noir rouge vert bleu jaune gris brun ambre violet orange magenta rose",
           "f": "blanche noire rouge verte bleue jaune grise brune ambre violette orange magenta rose"},
    "es": {"f": "blanca negra roja verde azul amarilla gris marrón ámbar violeta naranja magenta rosa"},
    "de": {"n": "weisses schwarzes rotes grünes blaues gelbes graues braunes bernsteinfarbenes violettes "
                "oranges magentafarbenes rosa",
           "d": "weissem schwarzem rotem grünem blauem gelbem grauem braunem bernsteinfarbenem violettem "
                "orangem magentafarbenem rosa",
           "f": "weisse schwarze rote grüne blaue gelbe graue braune bernsteinfarbene violette orange "
                "magentafarbene rosa"},
    "it": {"f": "bianca nera rossa verde blu gialla grigia marrone ambra viola arancione magenta rosa",
           "m": "bianco nero rosso verde blu giallo grigio marrone ambra viola arancione magenta rosa"},
}
# The form of each colour block: fixed light, light, buoy, beacon, topmark,
# daymark.
_BLOCKS = {"fr": "m m f f m f", "es": "f f f f f f", "de": "n d f f n f", "it": "f f f f m m"}

_HEAD = {
    "fr": [".", "Description abrégée :", "feu", "une période de", "secondes", "une portée de", "milles",
           "feu fixe", "un signal de brume", "marque de jour", "Voyant", "ayant", "avec", "et", "un"],
    "es": [".", "Descripción abreviada:", "luz", "periodo de", "segundos", "alcance de", "millas", "luz fija",
           "tipo de señal de niebla", "marca de día", "marca de tope", "habiente", "con", "y", "una"],
    "de": [".", "Kurzbeschreibung:", "Feuer", "alle", "Sekunden", "sichtbar auf", "Meilen", "Festfeuer",
           "Nebelsignal", "Seezeichen", "Toppzeichen", "-", "mit", "-", "-"],
    "it": [".", "Descrizione abbreviata:", "luce", "periodo", "secondi", "portata", "miglia", "luce fissa",
           "segnale da nebbia", "segnalamento diurno", "Miraglio", "-", "con", "e", "di"],
}

# Light characters 2-20, then 25-29.
_CHARACTERS = {
    "fr": ["à éclats", "à éclats longs", "scintillant", "scintillant rapide", "scintillant ultra-rapide",
           "isophase", "à occultations", "scintillant discontinu", "scintillant rapide discontinu",
           "scintillant ultra-rapide discontinu", "morse", "fixe et à éclats", "à éclats et à éclats longs",
           "à occultations et à éclats", "fixe et à éclats longs", "à occultations alternées",
           "à éclats longs alternés", "à éclats alternés", "à groupes alternés",
           "scintillant et à éclats longs", "scintillant rapide et à éclats longs",
           "scintillant ultra-rapide et à éclats longs", "alternatif", "fixe et à éclats alternés"],
    "es": ["de destellos", "de destellos largos", "centelleante", "centelleante rápida",
           "centelleante ultrarrápida", "isofase", "de ocultaciones", "centelleante interrumpida",
           "centelleante rápida interrumpida", "centelleante ultrarrápida interrumpida", "morse",
           "fija y de destellos", "de destellos y destellos largos", "de ocultaciones y destellos",
           "fija y de destellos largos", "de ocultaciones alternativas", "de destellos largos alternativos",
           "de destellos alternativos", "de grupos alternativos", "centelleante y con destellos largos",
           "centelleante rápida y con destellos largos", "centelleante ultrarrápida y con destellos largos",
           "alternativa", "fija y de destellos alternativos"],
    "de": ["Blitzfeuer", "Blinkfeuer", "Funkelfeuer", "Schnellfunkelfeuer", "Ultraschnellfunkelfeuer",
           "Gleichtaktfeuer", "Unterbrochenes Feuer", "unterbrochenes Funkelfeuer",
           "unterbrochenes Schnellfunkelfeuer", "unterbrochenes Ultraschnellfunkelfeuer", "Morsefeuer",
           "Fest- und Blitzfeuer", "Blitz- und Blinkfeuer", "unterbrochenes Feuer mit Blitzen",
           "Fest- und Blinkfeuer", "unterbrochenes Wechselfeuer", "Blinkwechselfeuer", "Blitzwechselfeuer",
           "Gruppenwechselfeuer", "Funkelfeuer mit Blinken", "Schnellfunkelfeuer mit Blinken",
           "Ultraschnellfunkelfeuer mit Blinken", "Wechselfeuer", "Fest- und Wechselblitzfeuer"],
    "it": ["lampeggiante", "a lampi lunghi", "scintillante", "scintillante rapida", "scintillante ultrarapida",
           "isofase", "intermittente", "scintillante interrotta", "scintillante rapida interrotta",
           "scintillante ultrarapida interrotta", "morse", "fissa e lampeggiante", "a lampi e lampi lunghi",
           "intermittente e lampeggiante", "fissa e a lampi lunghi", "intermittente alternata",
           "a lampi lunghi alternata", "lampeggiante alternata", "a gruppi alternata",
           "scintillante e a lampi lunghi", "scintillante rapida e a lampi lunghi",
           "scintillante ultrarapida e a lampi lunghi", "alternata", "fissa e lampeggiante alternata"],
}

# Fog-signal kinds 1-10, worded for their place beside the fog-signal noun.
_FOG = {
    "fr": ["à explosion", "à diaphone", "à sirène", "à nautophone", "à anche", "à typhon", "à cloche",
           "à sifflet", "à gong", "à corne"],
    "es": ["de explosión", "de diáfono", "de sirena", "de nautófono", "de lengüeta", "de tifón", "de campana",
           "de silbato", "de gong", "de bocina"],
    "de": ["einem Knall als", "einem Diaphon als", "einer Sirene als", "einem Nautophon als", "einer Zunge als",
           "einem Typhon als", "einer Glocke als", "einer Pfeife als", "einem Gong als", "einem Horn als"],
    "it": ["a esplosione", "a diafono", "a sirena", "a nautofono", "a lamina", "a tifone", "a campana",
           "a fischio", "a gong", "a tromba"],
}

# Buoys of codes 11-16 and beacons of codes 5-9, then North, East, South, West.
_MARKS = {
    "fr": ["bouée cardinale", "bouée d'installation", "bouée de danger isolé", "bouée latérale",
           "bouée d'eaux saines", "bouée spéciale", "balise cardinale", "balise de danger isolé",
           "balise latérale", "balise d'eaux saines", "balise spéciale", "Nord", "Est", "Sud", "Ouest"],
    "es": ["boya cardinal", "boya de instalación", "boya de peligro aislado", "boya lateral",
           "boya de aguas navegables", "boya especial", "baliza cardinal", "baliza de peligro aislado",
           "baliza lateral", "baliza de aguas navegables", "baliza especial", "norte", "este", "sur", "oeste"],
    "de": ["KardinalBoje", "Anlagenboje", "Einzelgefahrenboje", "Lateralboje", "Ansteuerungsboje", "Sonderboje",
           "KardinalBake", "Einzelgefahrenbake", "Lateralbake", "Ansteuerungsbake", "Sonderbake", "Nord", "Ost",
           "Süd", "West"],
    "it": ["boa cardinale", "boa di installazione", "boa di pericolo isolato", "boa laterale",
           "boa di acque sicure", "boa speciale", "meda cardinale", "meda di pericolo isolato", "meda laterale",
           "meda di acque sicure", "meda speciale", "nord", "est", "sud", "ovest"],
}

_MOORING = {
    "fr": ["duc d'albe", "duc d'albe de régulation", "bollard", "mur d'amarrage", "poteau ou pieu",
           "chaîne/câble", "bouée d'amarrage"],
    "es": ["duque de alba", "duque de alba de compensación", "bolardo", "muro de atraque", "poste o pilote",
           "cadena/cable", "boya de amarre"],
    "de": ["Dalben", "Deviationsdalben", "Poller", "Festmachermauer", "Pfahl", "Kette/Draht/Kabel",
           "Festmachertonne"],
    "it": ["briccola", "briccola di deviazione", "bitta", "muro d'ormeggio", "palo", "catena/cavo",
           "boa d'ormeggio"],
}

# Buoy shapes 1-8, beacon shapes 1-7.
_SHAPES = {
    "fr": ["(forme: conique)", "(forme: cylindrique)", "(forme: sphérique)", "(forme: charpente)",
           "(forme: espar)", "(forme: tonneau)", "(forme: super-bouée)", "(forme: bouée à glace)",
           "(forme: perche)", "(forme: balai)", "(forme: tourelle)", "(forme: pylône)", "(forme: pieu)",
           "(forme: cairn)", "(forme: flottante)"],
    "es": ["(forma: cónica)", "(forma: cilíndrica)", "(forma: esférica)", "(forma: de castillete)",
           "(forma: de espeque)", "(forma: de barril)", "(forma: superboya)", "(forma: boya de hielo)",
           "(forma: pértiga)", "(forma: escoba)", "(forma: torre)", "(forma: celosía)", "(forma: pilote)",
           "(forma: mojón)", "(forma: flotante)"],
    "de": ["(Form: konisch)", "(Form: zylindrisch)", "(Form: kugelförmig)", "(Form: Leuchttonne)",
           "(Form: Spiere)", "(Form: Fass)", "(Form: Großtonne)", "(Form: Eistonne)", "(Form: Stange)",
           "(Form: Pricke)", "(Form: Turm)", "(Form: Gitterbake)", "(Form: Pfahlbake)", "(Form: Steinmal)",
           "(Form: schwimmend)"],
    "it": ["(forma conica)", "(forma cilindrica)", "(forma sferica)", "(forma a castello)", "(forma ad asta)",
           "(forma a barile)", "(forma superboa)", "(forma boa da ghiaccio)", "(forma a palo)",
           "(forma a frasca)", "(forma a torre)", "(forma a traliccio)", "(forma a pilone)", "(forma a cumulo)",
           "(forma galleggiante)"],
}

# Topmark shapes 1-32, each after the language's "; shape: ".
_TOPMARK_PREFIX = {"fr": "; forme: ", "es": "; forma: ", "de": "; Form: ", "it": "; forma: "}
_TOPMARKS = {
    "fr": ["cône, pointe en haut", "cône, pointe en bas", "sphère", "2 sphères", "cylindre", "panneau",
           "croix de Saint-André", "croix droite", "cube, pointe en haut", "2 cônes pointe à pointe",
           "2 cônes base à base", "losange", "2 cônes, pointes en haut", "2 cônes, pointes en bas",
           "balai, pointe en haut", "balai, pointe en bas", "drapeau", "sphère sur un losange", "carré",
           "rectangle horizontal", "rectangle vertical", "trapèze en haut", "trapèze en bas",
           "triangle pointe en haut", "triangle pointe en bas", "cercle", "deux croix droites superposées",
           "forme de T", "triangle pointe en haut sur un cercle", "croix droite sur un cercle",
           "losange sur un cercle", "cercle sur un triangle pointe en haut"],
    "es": ["cono con punta hacia arriba", "cono con punta hacia abajo", "esfera", "2 esferas", "cilindro",
           "tablero", "cruz de San Andrés", "cruz vertical", "cubo con punta hacia arriba",
           "2 conos punta con punta", "2 conos base con base", "rombo", "2 conos con puntas hacia arriba",
           "2 conos con puntas hacia abajo", "escoba con punta hacia arriba", "escoba con punta hacia abajo",
           "bandera", "esfera sobre un rombo", "cuadrado", "rectángulo horizontal", "rectángulo vertical",
           "trapecio hacia arriba", "trapecio hacia abajo", "triángulo con punta hacia arriba",
           "triángulo con punta hacia abajo", "círculo", "dos cruces verticales superpuestas", "forma de T",
           "triángulo hacia arriba sobre un círculo", "cruz vertical sobre un círculo",
           "rombo sobre un círculo", "círculo sobre un triángulo hacia arriba"],
    "de": ["Kegel, Spitze oben", "Kegel, Spitze unten", "Kugel", "2 Kugeln", "Zylinder", "Tafel",
           "Andreaskreuz", "stehendes Kreuz", "Würfel, Spitze oben", "2 Kegel, Spitze an Spitze",
           "2 Kegel, Basis an Basis", "Raute", "2 Kegel, Spitzen oben", "2 Kegel, Spitzen unten",
           "Besen, Spitze oben", "Besen, Spitze unten", "Flagge", "Kugel über Raute", "Quadrat",
           "Rechteck, waagerecht", "Rechteck, senkrecht", "Trapez, oben", "Trapez, unten",
           "Dreieck, Spitze oben", "Dreieck, Spitze unten", "Kreis", "zwei stehende Kreuze übereinander",
           "T-Form", "Dreieck nach oben über Kreis", "stehendes Kreuz über Kreis", "Raute über Kreis",
           "Kreis über Dreieck nach oben"],
    "it": ["cono, punta in alto", "cono, punta in basso", "sfera", "2 sfere", "cilindro", "tabella",
           "croce di Sant'Andrea", "croce diritta", "cubo, punta in alto", "2 coni, punta contro punta",
           "2 coni, base contro base", "rombo", "2 coni, punte in alto", "2 coni, punte in basso",
           "scopa, punta in alto", "scopa, punta in basso", "bandiera", "sfera su un rombo", "quadrato",
           "rettangolo orizzontale", "rettangolo verticale", "trapezio in alto", "trapezio in basso",
           "triangolo, punta in alto", "triangolo, punta in basso", "cerchio", "due croci diritte sovrapposte",
           "forma a T", "triangolo in alto su un cerchio", "croce diritta su un cerchio",
           "rombo su un cerchio", "cerchio su un triangolo in alto"],
}

_TAIL = {"fr": ["Autres informations", "Sondes verticales"], "es": ["Otra información", "Sondas verticales"],
         "de": ["Weitere Informationen", "Lotungen"], "it": ["Altre informazioni", "Scandagli verticali"]}


def phrase_table(lang):
    rows = list(_HEAD[lang])
    for form in _BLOCKS[lang].split():
        rows += _COLOURS[lang][form].split()
    rows += _CHARACTERS[lang] + _FOG[lang] + _MARKS[lang] + _MOORING[lang] + _SHAPES[lang]
    rows += [_TOPMARK_PREFIX[lang] + t for t in _TOPMARKS[lang]]
    rows += _TAIL[lang]
    assert len(rows) == 198, (lang, len(rows))
    return rows
