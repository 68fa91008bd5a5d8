# Enumerated value texts of the other four languages, row for row with the
# English names: English|French|Spanish|German|Italian. Datum names stay as
# they are in every language.
VALUES = """
Stake, pole, perch, post|Perche, poteau, pieu|Estaca, pértiga, poste|Pricke, Stange, Pfahl|Asta, palo, pertica
Withy|Perche souple|Vara|Weidenpricke|Frasca
Beacon tower|Tour balise|Torre baliza|Bakenturm|Torre meda
Lattice beacon|Balise en treillis|Baliza de celosía|Gitterbake|Meda a traliccio
Pile beacon|Balise sur pieu|Baliza sobre pilote|Pfahlbake|Meda su palo
Cairn|Cairn|Mojón de piedras|Steinmal|Ometto di pietre
Buoyant beacon|Balise flottante|Baliza flotante|Schwimmbake|Meda galleggiante
Conical (nun, ogival)|Conique|Cónica|Spitztonne (kegelförmig)|Conica
Can (cylindrical)|Cylindrique (plate)|Cilíndrica (castillete)|Stumpftonne (zylindrisch)|Cilindrica
Spherical|Sphérique|Esférica|Kugelförmig|Sferica
Pillar|Charpente|Castillete|Spiere mit Körper|A pilastro
Spar (spindle)|Espar|Espeque|Spierentonne|Ad asta
Barrel (tun)|Tonneau|Barril|Fasstonne|A botte
Super-buoy|Super-bouée|Superboya|Großtonne|Superboa
Ice buoy|Bouée de glace|Boya de hielo|Eistonne|Boa da ghiaccio
High-rise building|Immeuble de grande hauteur|Edificio alto|Hochhaus|Edificio alto
Pyramid|Pyramide|Pirámide|Pyramide|Piramide
Cylindrical|Cylindrique|Cilíndrico|Zylindrisch|Cilindrico
Cubic|Cubique|Cúbico|Würfelförmig|Cubico
IMO - adopted|Adopté par l'OMI|Adoptado por la OMI|Von der IMO angenommen|Adottato dall'IMO
Not IMO - adopted|Non adopté par l'OMI|No adoptado por la OMI|Nicht von der IMO angenommen|Non adottato dall'IMO
Unrestricted anchorage|Mouillage sans restriction|Fondeadero sin restricciones|Uneingeschränkter Ankerplatz|Ancoraggio senza restrizioni
Deep water anchorage|Mouillage en eau profonde|Fondeadero de aguas profundas|Tiefwasserankerplatz|Ancoraggio in acque profonde
Tanker anchorage|Mouillage pour pétroliers|Fondeadero de petroleros|Tankerankerplatz|Ancoraggio per petroliere
Explosives anchorage|Mouillage pour explosifs|Fondeadero de explosivos|Ankerplatz für Sprengstoffe|Ancoraggio per esplosivi
Quarantine anchorage|Mouillage de quarantaine|Fondeadero de cuarentena|Quarantäneankerplatz|Ancoraggio di quarantena
Sea-plane anchorage|Mouillage d'hydravions|Fondeadero de hidroaviones|Wasserflugzeugankerplatz|Ancoraggio per idrovolanti
Small craft anchorage|Mouillage pour petites embarcations|Fondeadero de embarcaciones menores|Ankerplatz für Kleinfahrzeuge|Ancoraggio per piccole imbarcazioni
Small craft mooring area|Zone d'amarrage pour petites embarcations|Zona de amarre de embarcaciones menores|Liegeplatzgebiet für Kleinfahrzeuge|Zona di ormeggio per piccole imbarcazioni
Anchorage for periods up to 24 hours|Mouillage de 24 heures au plus|Fondeadero por periodos de hasta 24 horas|Ankerplatz für bis zu 24 Stunden|Ancoraggio fino a 24 ore
Military aeroplane airport|Aéroport militaire|Aeropuerto militar|Militärflughafen|Aeroporto militare
Civil aeroplane airport|Aéroport civil|Aeropuerto civil|Zivilflughafen|Aeroporto civile
Military heliport|Héliport militaire|Helipuerto militar|Militärhubschrauberlandeplatz|Eliporto militare
Civil heliport|Héliport civil|Helipuerto civil|Zivilhubschrauberlandeplatz|Eliporto civile
Glider airfield|Terrain de vol à voile|Aeródromo de planeadores|Segelflugplatz|Campo di volo a vela
Small planes airfield|Aérodrome pour petits avions|Aeródromo de avionetas|Flugplatz für Kleinflugzeuge|Aviosuperficie per piccoli aerei
Emergency airfield|Terrain de secours|Aeródromo de emergencia|Notlandeplatz|Campo di atterraggio di emergenza
Fixed bridge|Pont fixe|Puente fijo|Feste Brücke|Ponte fisso
Opening bridge|Pont mobile|Puente móvil|Bewegliche Brücke|Ponte mobile
Swing bridge|Pont tournant|Puente giratorio|Drehbrücke|Ponte girevole
Lifting bridge|Pont levant|Puente levadizo vertical|Hubbrücke|Ponte sollevabile
Bascule bridge|Pont basculant|Puente basculante|Klappbrücke|Ponte basculante
Pontoon bridge|Pont flottant|Puente de pontones|Pontonbrücke|Ponte di barche
Draw bridge|Pont-levis|Puente levadizo|Zugbrücke|Ponte levatoio
Transporter bridge|Pont transbordeur|Puente transbordador|Schwebefähre|Ponte trasbordatore
Footbridge|Passerelle|Pasarela|Fußgängerbrücke|Passerella
Viaduct|Viaduc|Viaducto|Viadukt|Viadotto
Aqueduct|Aqueduc|Acueducto|Aquädukt|Acquedotto
Suspension bridge|Pont suspendu|Puente colgante|Hängebrücke|Ponte sospeso
Urban area|Zone urbaine|Zona urbana|Stadtgebiet|Area urbana
Village|Village|Pueblo|Dorf|Villaggio
Town|Ville|Ciudad pequeña|Kleinstadt|Cittadina
City|Ville|Ciudad|Stadt|Città
Holiday village|Village de vacances|Pueblo de vacaciones|Feriendorf|Villaggio turistico
North cardinal mark|Marque cardinale nord|Marca cardinal norte|Nord-Kardinalzeichen|Segnale cardinale nord
East cardinal mark|Marque cardinale est|Marca cardinal este|Ost-Kardinalzeichen|Segnale cardinale est
South cardinal mark|Marque cardinale sud|Marca cardinal sur|Süd-Kardinalzeichen|Segnale cardinale sud
West cardinal mark|Marque cardinale ouest|Marca cardinal oeste|West-Kardinalzeichen|Segnale cardinale ovest
Transportation|Transport|Transporte|Verkehr|Trasporto
Drainage|Drainage|Drenaje|Entwässerung|Drenaggio
Irrigation|Irrigation|Riego|Bewässerung|Irrigazione
Power line|Ligne électrique|Línea eléctrica|Stromleitung|Linea elettrica
Transmission line|Ligne de transmission|Línea de transmisión|Übertragungsleitung|Linea di trasmissione
Telephone|Téléphone|Teléfono|Telefon|Telefono
Telegraph|Télégraphe|Telégrafo|Telegraf|Telegrafo
Mooring cable/chain|Câble/chaîne d'amarrage|Cable/cadena de amarre|Festmachekabel/-kette|Cavo/catena di ormeggio
Custom|Douane|Aduana|Zoll|Dogana
Steep coast|Côte escarpée|Costa escarpada|Steilküste|Costa ripida
Flat coast|Côte basse|Costa baja|Flachküste|Costa bassa
Sandy shore|Rivage sableux|Costa arenosa|Sandstrand|Costa sabbiosa
Stony shore|Rivage pierreux|Costa pedregosa|Steinstrand|Costa pietrosa
Shingly shore|Rivage de galets|Costa de guijarros|Kiesstrand|Costa ghiaiosa
Glacier (seaward end)|Glacier (front côté mer)|Glaciar (frente marítimo)|Gletscher (seeseitiges Ende)|Ghiacciaio (fronte a mare)
Mangrove|Mangrove|Manglar|Mangrove|Mangrovia
Marshy shore|Rivage marécageux|Costa pantanosa|Sumpfige Küste|Costa paludosa
Coral reef|Récif corallien|Arrecife de coral|Korallenriff|Barriera corallina
Ice coast|Côte de glace|Costa de hielo|Eisküste|Costa di ghiaccio
Aerial cableway (telepheric)|Téléphérique|Teleférico|Seilbahn|Funivia
Belt conveyor|Convoyeur à bande|Cinta transportadora|Förderband|Nastro trasportatore
Coverage available|Couverture disponible|Cobertura disponible|Abdeckung vorhanden|Copertura disponibile
No coverage available|Pas de couverture|Sin cobertura|Keine Abdeckung|Nessuna copertura
Container crane/gantry|Portique à conteneurs|Grúa de contenedores|Containerkran|Gru per container
Sheerlegs|Bigue|Cabria|Scherenkran|Biga
Travelling crane|Grue mobile|Grúa móvil|Fahrkran|Gru mobile
A-frame|Portique en A|Pórtico en A|A-Rahmen|Portale ad A
Triangulation point|Point de triangulation|Vértice geodésico|Trigonometrischer Punkt|Punto trigonometrico
Observation spot|Point d'observation|Punto de observación|Beobachtungspunkt|Punto di osservazione
Fixed point|Point fixe|Punto fijo|Festpunkt|Punto fisso
Bench-mark|Repère de nivellement|Punto de nivelación|Höhenmarke|Caposaldo
Boundary mark|Borne de limite|Mojón|Grenzstein|Cippo di confine
Horizontal control, main station|Point géodésique principal|Estación principal de control horizontal|Lagefestpunkt, Hauptpunkt|Punto di controllo planimetrico principale
Horizontal control, secondary station|Point géodésique secondaire|Estación secundaria de control horizontal|Lagefestpunkt, Nebenpunkt|Punto di controllo planimetrico secondario
Weir|Déversoir|Vertedero|Wehr|Stramazzo
Flood barrage|Barrage anti-crue|Barrera contra inundaciones|Sturmflutsperrwerk|Sbarramento antipiena
Distance mark not physically installed|Marque de distance non matérialisée|Marca de distancia no instalada|Entfernungsmarke, nicht vorhanden|Segnale di distanza non installato
Visible mark, pole|Marque visible, poteau|Marca visible, poste|Sichtbare Marke, Pfahl|Segnale visibile, palo
Visible mark, board|Marque visible, panneau|Marca visible, tablero|Sichtbare Marke, Tafel|Segnale visibile, tabella
Visible mark, unknown shape|Marque visible, forme inconnue|Marca visible, forma desconocida|Sichtbare Marke, Form unbekannt|Segnale visibile, forma sconosciuta
Tidal|À marée|De marea|Tidebecken|Di marea
Non-tidal (wet dock)|Bassin à flot|Dársena sin marea|Dockhafen (tidefrei)|Darsena senza marea
Chemical waste dumping ground|Zone de dépôt de déchets chimiques|Vertedero de residuos químicos|Verklappungsgebiet für Chemieabfälle|Zona di scarico di rifiuti chimici
Nuclear waste dumping ground|Zone de dépôt de déchets nucléaires|Vertedero de residuos nucleares|Verklappungsgebiet für Atommüll|Zona di scarico di rifiuti nucleari
Explosives dumping ground|Zone de dépôt d'explosifs|Vertedero de explosivos|Munitionsversenkungsgebiet|Zona di scarico di esplosivi
Spoil ground|Zone de dépôt de déblais|Vertedero de dragados|Baggergutablagerungsgebiet|Zona di scarico dei materiali dragati
Vessel dumping ground|Zone de sabordage|Zona de hundimiento de buques|Schiffsversenkungsgebiet|Zona di affondamento di navi
Fishing stake|Pieu de pêche|Estaca de pesca|Fischereipfahl|Palo da pesca
Fish trap|Piège à poissons|Trampa para peces|Fischfalle|Nassa
Fish weir|Bordigue|Corral de pesca|Fischwehr|Peschiera
Tunny net|Madrague|Almadraba|Thunfischnetz|Tonnara
Fence|Clôture|Valla|Zaun|Recinto
Hedge|Haie|Seto|Hecke|Siepe
Wall|Mur|Muro|Mauer|Muro
Explosive|Explosif|Explosiva|Knall|Esplosivo
Diaphone|Diaphone|Diáfono|Membransender|Diafono
Siren|Sirène|Sirena|Sirene|Sirena
Nautophone|Nautophone|Nautófono|Nautofon|Nautofono
Reed|Trompette|Lengüeta|Zungenhorn|Tromba a lamella
Tyfon|Tyfon|Tifón|Tyfon|Tifone
Bell|Cloche|Campana|Glocke|Campana
Whistle|Sifflet|Silbato|Heuler|Fischio
Gong|Gong|Gong|Gong|Gong
Horn|Corne|Bocina|Horn|Corno
Castle|Château|Castillo|Burg|Castello
Fort|Fort|Fuerte|Fort|Forte
Battery|Batterie|Batería|Batterie|Batteria
Blockhouse|Blockhaus|Blocao|Bunker|Fortino
Martello tower|Tour Martello|Torre Martello|Martelloturm|Torre Martello
'free-moving' ferry|Bac libre|Transbordador libre|Freifahrende Fähre|Traghetto libero
Cable ferry|Bac à câble|Transbordador de cable|Seilfähre|Traghetto a fune
Ice ferry|Bac sur glace|Transbordador de hielo|Eisfähre|Traghetto su ghiaccio
Flood barrage gate|Porte de barrage anti-crue|Compuerta de barrera contra inundaciones|Sperrwerkstor|Porta dello sbarramento antipiena
Caisson|Bateau-porte|Barco puerta|Schwimmtor|Barca porta
Lock gate|Porte d'écluse|Compuerta de esclusa|Schleusentor|Porta di chiusa
Dyke gate|Porte de digue|Compuerta de dique|Deichtor|Porta dell'argine
RoRo-terminal|Terminal roulier|Terminal ro-ro|RoRo-Terminal|Terminal ro-ro
Ferry terminal|Gare maritime des bacs|Terminal de transbordadores|Fährterminal|Terminal dei traghetti
Fishing harbour|Port de pêche|Puerto pesquero|Fischereihafen|Porto peschereccio
Yacht harbour/marina|Port de plaisance|Puerto deportivo|Yachthafen|Porto turistico
Naval base|Base navale|Base naval|Marinestützpunkt|Base navale
Tanker terminal|Terminal pétrolier|Terminal de petroleros|Tankerterminal|Terminal petrolifero
Passenger terminal|Gare maritime|Terminal de pasajeros|Passagierterminal|Terminal passeggeri
Shipyard|Chantier naval|Astillero|Werft|Cantiere navale
Container terminal|Terminal à conteneurs|Terminal de contenedores|Containerterminal|Terminal container
Bulk terminal|Terminal vraquier|Terminal de graneles|Massengutterminal|Terminal rinfuse
Floating restaurant|Restaurant flottant|Restaurante flotante|Schwimmendes Restaurant|Ristorante galleggiante
Historic ship|Navire historique|Buque histórico|Historisches Schiff|Nave storica
Museum|Musée|Museo|Museum|Museo
Accomodation|Hébergement|Alojamiento|Unterkunft|Alloggio
Floating breakwater|Brise-lames flottant|Rompeolas flotante|Schwimmender Wellenbrecher|Frangiflutti galleggiante
Fast ice|Banquise côtière|Hielo fijo|Festeis|Ghiaccio fisso
Glacier|Glacier|Glaciar|Gletscher|Ghiacciaio
Polar ice|Glace polaire|Hielo polar|Polareis|Ghiaccio polare
Catenary anchor leg mooring (CALM)|Bouée d'amarrage à chaînes caténaires (CALM)|Amarre de catenaria (CALM)|Kettenverankerte Ladeboje (CALM)|Ormeggio a catenaria (CALM)
Single buoy mooring (SBM or SPM)|Bouée d'amarrage unique (SBM ou SPM)|Monoboya (SBM o SPM)|Einpunkt-Ladeboje (SBM oder SPM)|Boa di ormeggio singola (SBM o SPM)
Port-hand lateral mark|Marque latérale bâbord|Marca lateral de babor|Lateralzeichen Backbord|Segnale laterale di sinistra
Starboard-hand lateral mark|Marque latérale tribord|Marca lateral de estribor|Lateralzeichen Steuerbord|Segnale laterale di dritta
Preferred channel to starboard lateral mark|Marque de bifurcation, chenal principal à tribord|Marca de bifurcación, canal principal a estribor|Abzweigungszeichen, Hauptfahrwasser an Steuerbord|Segnale di biforcazione, canale principale a dritta
Preferred channel to port lateral mark|Marque de bifurcation, chenal principal à bâbord|Marca de bifurcación, canal principal a babor|Abzweigungszeichen, Hauptfahrwasser an Backbord|Segnale di biforcazione, canale principale a sinistra
Directional function|Feu de direction|Luz de dirección|Leitfeuer|Luce direzionale
Leading light|Feu d'alignement|Luz de enfilación|Richtfeuer|Luce di allineamento
Aero light|Feu aéronautique|Luz aeronáutica|Luftfahrtfeuer|Luce aeronautica
Air obstruction light|Feu d'obstacle aérien|Luz de obstáculo aéreo|Luftfahrthindernisfeuer|Luce di ostacolo aereo
Fog detector light|Feu de détecteur de brume|Luz de detector de niebla|Nebeldetektorfeuer|Luce del rilevatore di nebbia
Flood light|Projecteur|Proyector|Flutlicht|Proiettore
Strip light|Rampe lumineuse|Luz de banda|Lichtleiste|Striscia luminosa
Subsidiary light|Feu auxiliaire|Luz auxiliar|Nebenfeuer|Luce sussidiaria
Spotlight|Projecteur orientable|Foco|Scheinwerfer|Faro orientabile
Front|Antérieur|Anterior|Unterfeuer|Anteriore
Rear|Postérieur|Posterior|Oberfeuer|Posteriore
Lower|Inférieur|Inferior|Unteres|Inferiore
Upper|Supérieur|Superior|Oberes|Superiore
Moiré effect|Effet de moiré|Efecto muaré|Moiré-Effekt|Effetto moiré
Emergency|Secours|Emergencia|Notfeuer|Emergenza
Bearing light|Feu de relèvement|Luz de marcación|Peilfeuer|Luce di rilevamento
Horizontally disposed|Disposés horizontalement|Dispuestas horizontalmente|Waagerecht angeordnet|Disposte orizzontalmente
Vertically disposed|Disposés verticalement|Dispuestas verticalmente|Senkrecht angeordnet|Disposte verticalmente
Cemetery|Cimetière|Cementerio|Friedhof|Cimitero
Chimney|Cheminée|Chimenea|Schornstein|Ciminiera
Dish aerial|Antenne parabolique|Antena parabólica|Parabolantenne|Antenna parabolica
Flagstaff (flagpole)|Mât de pavillon|Asta de bandera|Flaggenmast|Asta della bandiera
Flare stack|Torchère|Antorcha|Abfackelturm|Torcia
Mast|Mât|Mástil|Mast|Albero
Windsock|Manche à air|Manga de viento|Windsack|Manica a vento
Monument|Monument|Monumento|Denkmal|Monumento
Column (pillar)|Colonne|Columna|Säule|Colonna
Memorial plaque|Plaque commémorative|Placa conmemorativa|Gedenktafel|Lapide commemorativa
Obelisk|Obélisque|Obelisco|Obelisk|Obelisco
Statue|Statue|Estatua|Statue|Statua
Cross|Croix|Cruz|Kreuz|Croce
Dome|Dôme|Cúpula|Kuppel|Cupola
Radar scanner|Antenne radar|Antena de radar|Radarantenne|Antenna radar
Tower|Tour|Torre|Turm|Torre
Windmill|Moulin à vent|Molino de viento|Windmühle|Mulino a vento
Windmotor|Éolienne|Aerogenerador|Windrad|Aerogeneratore
Spire/minaret|Flèche/minaret|Aguja/minarete|Turmspitze/Minarett|Guglia/minareto
Fen|Marais tourbeux|Turbera baja|Niedermoor|Torbiera bassa
Marsh|Marais|Marisma|Marsch|Palude
Moor/bog|Lande/tourbière|Páramo/turbera|Moor|Brughiera/torbiera
Heathland|Lande|Brezal|Heide|Landa
Mountain range|Chaîne de montagnes|Cordillera|Gebirge|Catena montuosa
Lowlands|Plaines|Tierras bajas|Tiefland|Pianura
Canyon lands|Région de canyons|Cañones|Canyonland|Zona di canyon
Paddy field|Rizière|Arrozal|Reisfeld|Risaia
Agricultural land|Terre agricole|Tierra agrícola|Ackerland|Terreno agricolo
Savanna/grassland|Savane/prairie|Sabana/pradera|Savanne/Grasland|Savana/prateria
Parkland|Parc|Parque|Parklandschaft|Parco
Swamp|Marécage|Pantano|Sumpf|Acquitrino
Landslide|Glissement de terrain|Deslizamiento de tierra|Erdrutsch|Frana
Lava flow|Coulée de lave|Colada de lava|Lavastrom|Colata lavica
Salt pan|Marais salant|Salina|Saline|Salina
Moraine|Moraine|Morrena|Moräne|Morena
Crater|Cratère|Cráter|Krater|Cratere
Cave|Grotte|Cueva|Höhle|Grotta
Rock column or pinnacle|Aiguille rocheuse|Aguja rocosa|Felsnadel|Guglia rocciosa
Crustaceans|Crustacés|Crustáceos|Krebstiere|Crostacei
Oyster/mussels|Huîtres/moules|Ostras/mejillones|Austern/Muscheln|Ostriche/cozze
Fish|Poissons|Peces|Fische|Pesci
Seaweed|Algues|Algas|Seetang|Alghe
Dolphin|Duc-d'Albe|Duque de alba|Dalben|Briccola
Deviation dolphin|Duc-d'Albe de régulation|Duque de alba de compensación|Deviationsdalben|Briccola per la compensazione
Bollard|Bollard|Bolardo|Poller|Bitta
Tie-up wall|Mur d'amarrage|Muro de amarre|Festmachemauer|Muro d'ormeggio
Post or pile|Poteau ou pieu|Poste o pilote|Pfosten oder Pfahl|Palo
Chain/wire/cable|Chaîne/fil/câble|Cadena/alambre/cable|Kette/Draht/Kabel|Catena/filo/cavo
Mooring buoy|Bouée d'amarrage|Boya de amarre|Festmachetonne|Boa d'ormeggio
Torpedo exercise area|Zone d'exercices de torpillage|Zona de ejercicios de torpedos|Torpedoübungsgebiet|Zona di esercitazioni con siluri
Submarine exercise area|Zone d'exercices de sous-marins|Zona de ejercicios de submarinos|U-Boot-Übungsgebiet|Zona di esercitazioni per sommergibili
Firing danger area|Zone dangereuse de tir|Zona peligrosa de tiro|Schießgebiet|Zona pericolosa di tiro
Mine-laying practice area|Zone d'exercices de mouillage de mines|Zona de ejercicios de minado|Minenlegeübungsgebiet|Zona di esercitazioni di posa mine
Small arms firing range|Champ de tir d'armes légères|Campo de tiro de armas ligeras|Schießstand für Handfeuerwaffen|Poligono di tiro per armi leggere
Clearing line|Ligne de sécurité|Línea de resguardo|Leitlinie zum Freisegeln|Linea di sicurezza
Transit line|Alignement|Enfilación|Deckpeilungslinie|Allineamento
Leading line bearing a recommended track|Alignement d'une route recommandée|Enfilación de una derrota recomendada|Richtlinie eines empfohlenen Kurses|Allineamento di una rotta raccomandata
Snag / stump|Chicot / souche|Tocón|Baumstumpf|Ceppo
Wellhead|Tête de puits|Cabeza de pozo|Bohrlochkopf|Testa di pozzo
Diffuser|Diffuseur|Difusor|Diffusor|Diffusore
Crib|Caisson immergé|Cajón sumergido|Senkkasten|Cassone sommerso
Fish haven|Récif artificiel|Arrecife artificial|Künstliches Riff|Barriera artificiale
Foul area|Zone malsaine|Zona sucia|Unreiner Grund, Gebiet|Zona di fondale sporco
Foul ground|Fond malsain|Fondo sucio|Unreiner Grund|Fondale sporco
Ice boom|Estacade à glace|Barrera de hielo|Eissperre|Barriera antighiaccio
Ground tackle|Corps-mort|Muerto|Grundgeschirr|Corpo morto
Oil derrick / rig|Derrick / plate-forme de forage|Torre de perforación|Bohrturm / Bohrinsel|Torre di perforazione
Production platform|Plate-forme de production|Plataforma de producción|Förderplattform|Piattaforma di produzione
Observation / research platform|Plate-forme d'observation / de recherche|Plataforma de observación / investigación|Beobachtungs- / Forschungsplattform|Piattaforma di osservazione / ricerca
Articulated loading platform (ALP)|Plate-forme de chargement articulée (ALP)|Plataforma de carga articulada (ALP)|Gelenkige Ladeplattform (ALP)|Piattaforma di carico articolata (ALP)
Single anchor leg mooring (SALM)|Amarrage à ancrage unique (SALM)|Amarre de ancla única (SALM)|Einbein-Verankerung (SALM)|Ormeggio ad ancora singola (SALM)
Mooring tower|Tour d'amarrage|Torre de amarre|Festmacheturm|Torre d'ormeggio
Artificial island|Île artificielle|Isla artificial|Künstliche Insel|Isola artificiale
Floating production, storage and off-loading vessel (FPSO)|Unité flottante de production, stockage et déchargement (FPSO)|Unidad flotante de producción, almacenamiento y descarga (FPSO)|Schwimmende Förder-, Lager- und Verladeeinheit (FPSO)|Unità galleggiante di produzione, stoccaggio e scarico (FPSO)
Accomodation platform|Plate-forme d'hébergement|Plataforma de alojamiento|Wohnplattform|Piattaforma alloggi
Navigation, communication and control buoy (NCCB)|Bouée de navigation, communication et contrôle (NCCB)|Boya de navegación, comunicación y control (NCCB)|Navigations-, Kommunikations- und Kontrolltonne (NCCB)|Boa di navigazione, comunicazione e controllo (NCCB)
Oil retention (high pressure pipe)|Rétention d'hydrocarbures (tuyau haute pression)|Retención de hidrocarburos (tubo de alta presión)|Ölrückhaltung (Hochdruckrohr)|Contenimento di idrocarburi (tubo ad alta pressione)
Floating oil barrier|Barrage flottant anti-pollution|Barrera flotante de contención|Schwimmende Ölsperre|Barriera galleggiante antinquinamento
Boarding by pilot-cruising vessel|Embarquement par bateau-pilote en croisière|Embarque desde embarcación de prácticos|Versetzen durch kreuzendes Lotsenboot|Imbarco da pilotina in crociera
Boarding by helicopter|Embarquement par hélicoptère|Embarque por helicóptero|Versetzen per Hubschrauber|Imbarco con elicottero
Pilot comes out from shore|Le pilote vient de terre|El práctico sale desde tierra|Lotse kommt von Land|Il pilota arriva da terra
Outfall pipe|Émissaire|Emisario|Auslaufleitung|Condotta di scarico
Intake pipe|Prise d'eau|Toma de agua|Einlaufleitung|Condotta di presa
Sewer|Égout|Alcantarilla|Abwasserleitung|Fognatura
Bubbler system|Rideau de bulles|Sistema de burbujas|Luftblasenanlage|Sistema a bolle
Supply pipe|Conduite d'alimentation|Tubería de suministro|Versorgungsleitung|Condotta di alimentazione
Stake|Pieu|Estaca|Pfahl|Paletto
Post|Poteau|Poste|Pfosten|Palo
Tripodal|Tripode|Trípode|Dreibein|Treppiede
Quarry|Carrière|Cantera|Steinbruch|Cava
Mine|Mine|Mina|Bergwerk|Miniera
Stockpile|Stock|Acopio|Halde|Deposito
Power station area|Zone de centrale électrique|Zona de central eléctrica|Kraftwerksgelände|Area della centrale elettrica
Refinery area|Zone de raffinerie|Zona de refinería|Raffineriegelände|Area della raffineria
Timber yard|Dépôt de bois|Almacén de madera|Holzlagerplatz|Deposito di legname
Factory area|Zone industrielle|Zona industrial|Fabrikgelände|Area industriale
Tank farm|Parc de réservoirs|Parque de tanques|Tanklager|Parco serbatoi
Wind farm|Parc éolien|Parque eólico|Windpark|Parco eolico
Power transmission pylon/pole|Pylône/poteau électrique|Torre/poste eléctrico|Strommast|Pilone/palo elettrico
Telephone/telegraph pylon/pole|Poteau téléphonique/télégraphique|Poste telefónico/telegráfico|Telefon-/Telegrafenmast|Palo telefonico/telegrafico
Aerial cableway/sky pylon|Pylône de téléphérique|Torre de teleférico|Seilbahnstütze|Pilone della funivia
Bridge pylon/tower|Pylône/tour de pont|Pilón/torre de puente|Brückenpylon|Pilone/torre del ponte
Bridge pier|Pile de pont|Pila de puente|Brückenpfeiler|Pila del ponte
Data quality A|Qualité des données A|Calidad de los datos A|Datenqualität A|Qualità dei dati A
Data quality B|Qualité des données B|Calidad de los datos B|Datenqualität B|Qualità dei dati B
Data quality C|Qualité des données C|Calidad de los datos C|Datenqualität C|Qualità dei dati C
Data quality D|Qualité des données D|Calidad de los datos D|Datenqualität D|Qualità dei dati D
Data quality E|Qualité des données E|Calidad de los datos E|Datenqualität E|Qualità dei dati E
Quality not evaluated|Qualité non évaluée|Calidad no evaluada|Qualität nicht bewertet|Qualità non valutata
Radar surveillance station|Station de surveillance radar|Estación de vigilancia radar|Radarüberwachungsstation|Stazione di sorveglianza radar
Coast radar station|Station radar côtière|Estación radar costera|Küstenradarstation|Stazione radar costiera
Offshore safety zone|Zone de sécurité en mer|Zona de seguridad marina|Offshore-Sicherheitszone|Zona di sicurezza offshore
Nature reserve|Réserve naturelle|Reserva natural|Naturschutzgebiet|Riserva naturale
Bird sanctuary|Réserve ornithologique|Santuario de aves|Vogelschutzgebiet|Oasi per uccelli
Game preserve|Réserve de chasse|Coto de caza|Wildschutzgebiet|Riserva di caccia
Seal sanctuary|Réserve de phoques|Santuario de focas|Robbenschutzgebiet|Riserva per foche
Degaussing range|Zone de démagnétisation|Zona de desmagnetización|Entmagnetisierungsstrecke|Zona di smagnetizzazione
Military area|Zone militaire|Zona militar|Militärgebiet|Zona militare
Historic wreck area|Zone d'épave historique|Zona de naufragio histórico|Gebiet eines historischen Wracks|Zona di relitto storico
Navigational aid safety zone|Zone de sécurité d'aide à la navigation|Zona de seguridad de ayuda a la navegación|Sicherheitszone eines Schifffahrtszeichens|Zona di sicurezza di aiuto alla navigazione
Minefield|Champ de mines|Campo de minas|Minenfeld|Campo minato
Swimming area|Zone de baignade|Zona de baño|Badegebiet|Zona di balneazione
Waiting area|Zone d'attente|Zona de espera|Wartegebiet|Zona di attesa
Research area|Zone de recherche|Zona de investigación|Forschungsgebiet|Zona di ricerca
Dredging area|Zone de dragage|Zona de dragado|Baggergebiet|Zona di dragaggio
Fish sanctuary|Réserve de pêche|Reserva de pesca|Fischschongebiet|Zona di ripopolamento ittico
Ecological reserve|Réserve écologique|Reserva ecológica|Ökologisches Schutzgebiet|Riserva ecologica
No wake area|Zone sans sillage|Zona sin estela|Gebiet ohne Sog und Wellenschlag|Zona senza scia
Swinging area|Zone d'évitage|Zona de borneo|Drehkreis|Zona di evoluzione
Circular (non-directional) marine or aero-marine radiobeacon|Radiophare circulaire maritime ou aéromaritime|Radiofaro circular marítimo o aeromarítimo|Rundstrahlendes See- oder Luft-See-Funkfeuer|Radiofaro circolare marittimo o aeromarittimo
Directional radiobeacon|Radiophare directionnel|Radiofaro direccional|Richtfunkfeuer|Radiofaro direzionale
Rotating-pattern radiobeacon|Radiophare tournant|Radiofaro giratorio|Drehfunkfeuer|Radiofaro rotante
Consol beacon|Radiophare Consol|Radiofaro Consol|Consol-Funkfeuer|Radiofaro Consol
Radio direction-finding station|Station radiogoniométrique|Estación radiogoniométrica|Funkpeilstelle|Stazione radiogoniometrica
Coast radio station providing QTG service|Station radio côtière assurant le service QTG|Estación radio costera con servicio QTG|Küstenfunkstelle mit QTG-Dienst|Stazione radio costiera con servizio QTG
Aeronautical radiobeacon|Radiophare aéronautique|Radiofaro aeronáutico|Flugfunkfeuer|Radiofaro aeronautico
Decca|Decca|Decca|Decca|Decca
Loran C|Loran C|Loran C|Loran C|Loran C
Differential GPS|GPS différentiel|GPS diferencial|Differential-GPS|GPS differenziale
Toran|Toran|Toran|Toran|Toran
Omega|Oméga|Omega|Omega|Omega
Syledis|Syledis|Syledis|Syledis|Syledis
Chaika (Chayka)|Tchaïka|Chaika|Tschaika|Chaika
Rescue station with lifeboat|Station de sauvetage avec canot|Estación de salvamento con bote salvavidas|Rettungsstation mit Rettungsboot|Stazione di soccorso con scialuppa
Rescue station with rocket|Station de sauvetage avec fusée|Estación de salvamento con cohete|Rettungsstation mit Raketenapparat|Stazione di soccorso con razzo
Refuge for shipwrecked mariners|Refuge pour naufragés|Refugio para náufragos|Schutzhütte für Schiffbrüchige|Rifugio per naufraghi
Refuge for intertidal area walkers|Refuge pour promeneurs de l'estran|Refugio para caminantes de la zona intermareal|Schutzhütte für Wattwanderer|Rifugio per escursionisti della zona intertidale
Lifeboat lying at a mooring|Canot de sauvetage au mouillage|Bote salvavidas amarrado|Rettungsboot an einer Boje|Scialuppa all'ormeggio
Ramark, radar beacon transmitting continuously|Ramark, balise radar à émission continue|Ramark, baliza radar de emisión continua|Ramark, ständig sendende Radarbake|Ramark, radarfaro a emissione continua
Racon, radar transponder beacon|Racon, balise répondeuse radar|Racon, baliza respondedora de radar|Racon, Radarantwortbake|Racon, radarfaro a risposta
Leading racon/radar transponder beacon|Racon d'alignement|Racon de enfilación|Leit-Racon|Racon di allineamento
Aeroplane|Avion|Avión|Flugzeug|Aereo
Helicopter landing pad|Hélisurface|Helipuerto|Hubschrauberlandeplatz|Piazzola per elicotteri
Visitor`s berth|Poste visiteurs|Atraque para visitantes|Gastliegeplatz|Ormeggio per visitatori
Nautical club|Club nautique|Club náutico|Segelklub|Circolo nautico
Boat hoist|Élévateur à bateaux|Elevador de embarcaciones|Bootskran|Sollevatore per barche
Sailmaker|Voilerie|Velero|Segelmacher|Velaio
Boatyard|Chantier de bateaux|Astillero de embarcaciones|Bootswerft|Cantiere per barche
Public inn|Auberge|Posada|Gasthaus|Locanda
Restaurant|Restaurant|Restaurante|Restaurant|Ristorante
Chandler|Accastillage|Efectos navales|Schiffsausrüster|Forniture nautiche
Provisions|Ravitaillement|Provisiones|Proviant|Provviste
Doctor|Médecin|Médico|Arzt|Medico
Pharmacy|Pharmacie|Farmacia|Apotheke|Farmacia
Water tap|Robinet d'eau|Grifo de agua|Wasserhahn|Rubinetto dell'acqua
Electricity|Électricité|Electricidad|Strom|Elettricità
Bottle gas|Gaz en bouteille|Gas embotellado|Flaschengas|Gas in bombole
Showers|Douches|Duchas|Duschen|Docce
Launderette|Laverie|Lavandería|Waschsalon|Lavanderia
Public toilets|Toilettes publiques|Aseos públicos|Öffentliche Toiletten|Bagni pubblici
Post box|Boîte aux lettres|Buzón|Briefkasten|Cassetta postale
Public telephone|Téléphone public|Teléfono público|Öffentliches Telefon|Telefono pubblico
Refuse bin|Poubelle|Contenedor de basura|Abfalleimer|Cassonetto
Car park|Parking|Aparcamiento|Parkplatz|Parcheggio
Parking for boats and trailers|Parking pour bateaux et remorques|Aparcamiento para embarcaciones y remolques|Parkplatz für Boote und Anhänger|Parcheggio per barche e rimorchi
Caravan site|Terrain de caravaning|Zona de caravanas|Wohnwagenplatz|Area per roulotte
Camping site|Terrain de camping|Camping|Campingplatz|Campeggio
Sewerage pump-out station|Station de pompage des eaux usées|Estación de bombeo de aguas residuales|Fäkalienabsauganlage|Stazione di svuotamento dei reflui
Emergency telephone|Téléphone d'urgence|Teléfono de emergencia|Notruftelefon|Telefono di emergenza
Landing / launching place for boats|Cale de mise à l'eau|Rampa de botadura|Slipanlage für Boote|Scivolo per barche
Visitors mooring|Mouillage visiteurs|Amarre para visitantes|Gastmooring|Ormeggio per visitatori
Scrubbing berth|Poste de carénage|Atraque de carenado|Trockenfallliegeplatz|Ormeggio di carenaggio
Picnic area|Aire de pique-nique|Zona de picnic|Picknickplatz|Area picnic
Gat|Passe|Paso|Gat|Passo
Bank|Banc|Banco|Bank|Banco
Deep|Fosse|Fosa|Tief|Fossa
Bay|Baie|Bahía|Bucht|Baia
Trench|Fosse océanique|Fosa oceánica|Tiefseegraben|Fossa oceanica
Basin|Bassin|Cuenca|Becken|Bacino
Mud flats|Vasières|Llanuras de fango|Watt|Piane di fango
Reef|Récif|Arrecife|Riff|Scogliera
Ledge|Plateau rocheux|Laja|Felsbank|Secca rocciosa
Canyon|Canyon|Cañón|Canyon|Canyon
Narrows|Goulet|Estrecho|Enge|Stretto
Shoal|Haut-fond|Bajo|Untiefe|Secca
Knoll|Butte|Colina submarina|Kuppe|Collinetta
Ridge|Dorsale|Dorsal|Rücken|Dorsale
Seamount|Mont sous-marin|Monte submarino|Tiefseeberg|Monte sottomarino
Pinnacle|Pinacle|Pináculo|Felsnadel|Pinnacolo
Abyssal plain|Plaine abyssale|Llanura abisal|Tiefseeebene|Piana abissale
Plateau|Plateau|Meseta|Plateau|Altopiano
Spur|Éperon|Espolón|Sporn|Sperone
Shelf|Plateau continental|Plataforma|Schelf|Piattaforma
Trough|Dépression|Depresión|Trog|Depressione
Saddle|Col|Collado|Sattel|Sella
Abyssal hills|Collines abyssales|Colinas abisales|Tiefseehügel|Colline abissali
Apron|Glacis|Rampa|Schürze|Rampa
Archipelagic apron|Glacis archipélagique|Rampa archipelágica|Archipelschürze|Rampa arcipelagica
Borderland|Marge continentale accidentée|Tierras fronterizas|Grenzland|Zona di confine
Continental margin|Marge continentale|Margen continental|Kontinentalrand|Margine continentale
Continental rise|Glacis continental|Emersión continental|Kontinentalfuß|Rialzo continentale
Escarpment|Escarpement|Escarpe|Steilhang|Scarpata
Fan|Cône|Abanico|Fächer|Conoide
Fracture zone|Zone de fracture|Zona de fractura|Bruchzone|Zona di frattura
Gap|Brèche|Brecha|Lücke|Varco
Guyot|Guyot|Guyot|Guyot|Guyot
Hill|Colline|Colina|Hügel|Collina
Hole|Trou|Hoyo|Loch|Buca
Levee|Levée|Dique natural|Uferwall|Argine naturale
Median valley|Vallée médiane|Valle mediano|Zentralgraben|Valle mediana
Moat|Fossé|Foso|Graben|Fossato
Mountains|Montagnes|Montañas|Berge|Montagne
Peak|Pic|Pico|Gipfel|Picco
Province|Province|Provincia|Provinz|Provincia
Rise|Dos|Elevación|Schwelle|Rilievo
Seachannel|Chenal sous-marin|Canal submarino|Tiefseerinne|Canale sottomarino
Seamount chain|Chaîne de monts sous-marins|Cadena de montes submarinos|Tiefseebergkette|Catena di monti sottomarini
Shelf edge|Rebord du plateau|Borde de la plataforma|Schelfkante|Ciglio della piattaforma
Sill|Seuil|Umbral|Schwelle|Soglia
Slope|Talus|Talud|Abhang|Scarpata continentale
Terrace|Terrasse|Terraza|Terrasse|Terrazza
Valley|Vallée|Valle|Tal|Valle
Canal|Canal|Canal|Kanal|Canale
Silo in general|Silo en général|Silo en general|Silo allgemein|Silo in generale
Tank in general|Réservoir en général|Tanque en general|Tank allgemein|Serbatoio in generale
Grain elevator|Silo à grain|Silo de grano|Getreidesilo|Silo per cereali
Water tower|Château d'eau|Depósito de agua|Wasserturm|Serbatoio idrico
Port control|Contrôle du port|Control del puerto|Hafenkontrolle|Controllo del porto
Port entry and departure|Entrée et sortie du port|Entrada y salida del puerto|Hafeneinfahrt und -ausfahrt|Entrata e uscita dal porto
International Port Traffic|Trafic portuaire international|Tráfico portuario internacional|Internationaler Hafenverkehr|Traffico portuale internazionale
Berthing|Accostage|Atraque|Anlegen|Accosto
Dock|Bassin|Dársena|Dock|Darsena
Lock|Écluse|Esclusa|Schleuse|Chiusa
Bridge passage|Passage de pont|Paso de puente|Brückendurchfahrt|Passaggio del ponte
Dredging|Dragage|Dragado|Baggerarbeiten|Dragaggio
Danger|Danger|Peligro|Gefahr|Pericolo
Maritime obstruction|Obstruction maritime|Obstrucción marítima|Schifffahrtshindernis|Ostruzione marittima
Cable|Câble|Cable|Kabel|Cavo
Military practice|Exercices militaires|Ejercicios militares|Militärische Übungen|Esercitazioni militari
Distress|Détresse|Socorro|Seenot|Soccorso
Weather|Météo|Tiempo|Wetter|Meteo
Storm|Tempête|Temporal|Sturm|Tempesta
Ice|Glace|Hielo|Eis|Ghiaccio
Time|Heure|Hora|Zeit|Ora
Tide|Marée|Marea|Gezeit|Marea
Tidal stream|Courant de marée|Corriente de marea|Gezeitenstrom|Corrente di marea
Tide gauge|Marégraphe|Mareógrafo|Pegel|Mareografo
Tide scale|Échelle de marée|Escala de mareas|Pegellatte|Asta idrometrica
Diving|Plongée|Buceo|Tauchen|Immersione
Breakwater|Brise-lames|Rompeolas|Wellenbrecher|Frangiflutti
Groyne (groin)|Épi|Espigón|Buhne|Pennello
Mole|Môle|Muelle|Mole|Molo
Pier ( jetty)|Jetée|Embarcadero|Pier|Pontile
Promenadepier|Jetée-promenade|Muelle de paseo|Seebrücke|Pontile passeggiata
Wharf (quay)|Quai|Muelle|Kai|Banchina
Training wall|Digue de guidage|Muro de encauzamiento|Leitdamm|Muro di guida
Rip rap|Enrochement|Escollera|Steinschüttung|Scogliera artificiale
Revetment|Perré|Revestimiento|Deckwerk|Rivestimento
Sea wall|Mur de protection|Malecón|Ufermauer|Muraglione
Landing steps|Escalier de débarquement|Escalera de desembarco|Anlegetreppe|Scalette d'approdo
Ramp|Rampe|Rampa|Rampe|Rampa
Slipway|Cale de halage|Grada|Helling|Scalo di alaggio
Fender|Défense|Defensa|Fender|Parabordo
Solid face wharf|Quai plein|Muelle macizo|Kai mit geschlossener Front|Banchina a parete piena
Open face wharf|Quai sur pieux|Muelle sobre pilotes|Kai auf Pfählen|Banchina su pali
Cutting|Tranchée|Trinchera|Einschnitt|Trincea
Embankment|Remblai|Terraplén|Damm|Rilevato
Dune|Dune|Duna|Düne|Duna
Pingo|Pingo|Pingo|Pingo|Pingo
Cliff|Falaise|Acantilado|Kliff|Scogliera a picco
Scree|Éboulis|Pedregal|Geröllhalde|Ghiaione
Firing danger area mark|Marque de zone dangereuse de tir|Marca de zona peligrosa de tiro|Schießgebietszeichen|Segnale di zona pericolosa di tiro
Target mark|Marque de cible|Marca de blanco|Zielzeichen|Segnale di bersaglio
Marker ship mark|Marque de navire repère|Marca de buque marcador|Markierungsschiffzeichen|Segnale di nave marcatrice
Degaussing range mark|Marque de zone de démagnétisation|Marca de zona de desmagnetización|Entmagnetisierungszeichen|Segnale di zona di smagnetizzazione
Barge mark|Marque de barge|Marca de gabarra|Leichterzeichen|Segnale di chiatta
Cable mark|Marque de câble|Marca de cable|Kabelzeichen|Segnale di cavo
Spoil ground mark|Marque de zone de dépôt de déblais|Marca de vertedero de dragados|Baggergutzeichen|Segnale di zona di scarico
Outfall mark|Marque d'émissaire|Marca de emisario|Auslaufzeichen|Segnale di scarico
ODAS (Ocean-Data-Acquisition-System)|ODAS (système d'acquisition de données océaniques)|ODAS (sistema de adquisición de datos oceánicos)|ODAS (Meeresdatenerfassungssystem)|ODAS (sistema di acquisizione dati oceanici)
Recording mark|Marque d'enregistrement|Marca de registro|Messzeichen|Segnale di registrazione
Seaplane anchorage mark|Marque de mouillage d'hydravions|Marca de fondeadero de hidroaviones|Wasserflugzeugankerplatzzeichen|Segnale di ancoraggio per idrovolanti
Recreation zone mark|Marque de zone de loisirs|Marca de zona recreativa|Erholungsgebietszeichen|Segnale di zona ricreativa
Private mark|Marque privée|Marca privada|Privatzeichen|Segnale privato
Mooring mark|Marque d'amarrage|Marca de amarre|Festmachezeichen|Segnale di ormeggio
LANBY (Large Automatic Navigational Buoy)|LANBY (grande bouée automatique de navigation)|LANBY (gran boya automática de navegación)|LANBY (große automatische Navigationstonne)|LANBY (grande boa automatica di navigazione)
Leading mark|Marque d'alignement|Marca de enfilación|Richtzeichen|Segnale di allineamento
Measured distance mark|Marque de base de vitesse|Marca de milla medida|Messmeilenzeichen|Segnale di base misurata
Notice mark|Marque d'avis|Marca de aviso|Hinweiszeichen|Segnale di avviso
TSS mark (Traffic Separation Scheme)|Marque de DST (dispositif de séparation du trafic)|Marca de DST (dispositivo de separación del tráfico)|VTG-Zeichen (Verkehrstrennungsgebiet)|Segnale di schema di separazione del traffico
Anchoring prohibited mark|Marque d'interdiction de mouiller|Marca de prohibido fondear|Ankerverbotszeichen|Segnale di divieto di ancoraggio
Berthing prohibited mark|Marque d'interdiction de stationner|Marca de prohibido atracar|Liegeverbotszeichen|Segnale di divieto di ormeggio
Overtaking prohibited mark|Marque d'interdiction de dépasser|Marca de prohibido adelantar|Überholverbotszeichen|Segnale di divieto di sorpasso
Two-way traffic prohibited mark|Marque d'interdiction de croisement|Marca de prohibido el tráfico en dos sentidos|Begegnungsverbotszeichen|Segnale di divieto di traffico a doppio senso
'reduced wake' mark|Marque « remous réduits »|Marca de «estela reducida»|Zeichen «Sog und Wellenschlag vermeiden»|Segnale «scia ridotta»
Speed limit mark|Marque de limitation de vitesse|Marca de límite de velocidad|Geschwindigkeitsbegrenzungszeichen|Segnale di limite di velocità
Stop mark|Marque d'arrêt|Marca de parada|Haltezeichen|Segnale di stop
General warning mark|Marque d'avertissement général|Marca de advertencia general|Allgemeines Warnzeichen|Segnale di avvertimento generale
'sound ship's siren' mark|Marque « signal sonore obligatoire »|Marca de «hacer sonar la sirena»|Zeichen «Schallsignal geben»|Segnale «suonare la sirena»
Restricted vertical clearence mark|Marque de hauteur libre limitée|Marca de altura libre limitada|Zeichen für begrenzte Durchfahrtshöhe|Segnale di altezza libera limitata
Maximum vessel's draught mark|Marque de tirant d'eau maximal|Marca de calado máximo|Zeichen für größten Tiefgang|Segnale di pescaggio massimo
Restricted horizontal clearance mark|Marque de largeur libre limitée|Marca de anchura libre limitada|Zeichen für begrenzte Durchfahrtsbreite|Segnale di larghezza libera limitata
Strong current warning mark|Marque de courant fort|Marca de advertencia de corriente fuerte|Warnzeichen für starke Strömung|Segnale di corrente forte
Berthing permitted mark|Marque de stationnement autorisé|Marca de atraque permitido|Liegeerlaubniszeichen|Segnale di ormeggio consentito
Overhead power cable mark|Marque de ligne électrique aérienne|Marca de cable eléctrico aéreo|Freileitungszeichen|Segnale di linea elettrica aerea
'channel edge gradient' mark|Marque « pente du bord du chenal »|Marca de «pendiente del borde del canal»|Zeichen «Böschung am Fahrwasserrand»|Segnale «pendenza del bordo del canale»
Telephone mark|Marque de téléphone|Marca de teléfono|Telefonzeichen|Segnale di telefono
Ferry crossing mark|Marque de traversée de bac|Marca de cruce de transbordador|Fährzeichen|Segnale di attraversamento traghetto
Pipline mark|Marque de conduite|Marca de tubería|Rohrleitungszeichen|Segnale di condotta
Anchorage mark|Marque de mouillage|Marca de fondeadero|Ankerplatzzeichen|Segnale di ancoraggio
Clearing mark|Marque de dégagement|Marca de resguardo|Freisegelzeichen|Segnale di sicurezza
Control mark|Marque de contrôle|Marca de control|Kontrollzeichen|Segnale di controllo
Diving mark|Marque de plongée|Marca de buceo|Taucherzeichen|Segnale di immersione
Refuge beacon|Balise refuge|Baliza refugio|Rettungsbake|Meda rifugio
Foul ground mark|Marque de fond malsain|Marca de fondo sucio|Zeichen für unreinen Grund|Segnale di fondale sporco
Yachting mark|Marque de plaisance|Marca de regatas|Segelsportzeichen|Segnale per diporto
Heliport mark|Marque d'héliport|Marca de helipuerto|Hubschrauberlandeplatzzeichen|Segnale di eliporto
GPS mark|Marque GPS|Marca GPS|GPS-Zeichen|Segnale GPS
Seaplane landing mark|Marque d'amerrissage|Marca de amerizaje|Wasserflugzeuglandezeichen|Segnale di ammaraggio
Entry prohibited mark|Marque d'interdiction d'entrer|Marca de entrada prohibida|Einfahrtsverbotszeichen|Segnale di divieto di ingresso
Work in progress mark|Marque de travaux en cours|Marca de obras en curso|Baustellenzeichen|Segnale di lavori in corso
Mark with unknown purpose|Marque à usage inconnu|Marca de propósito desconocido|Zeichen unbekannten Zwecks|Segnale di scopo sconosciuto
Based on a system of fixed marks|Fondé sur un système de marques fixes|Basado en un sistema de marcas fijas|Auf festen Zeichen beruhend|Basato su un sistema di segnali fissi
Not based on a system of fixed marks|Non fondé sur un système de marques fixes|No basado en un sistema de marcas fijas|Nicht auf festen Zeichen beruhend|Non basato su un sistema di segnali fissi
Grassland|Prairie|Pradera|Grasland|Prateria
Bush|Broussailles|Matorral|Gebüsch|Boscaglia
Deciduous wood|Bois de feuillus|Bosque caducifolio|Laubwald|Bosco di latifoglie
Coniferous  wood|Bois de conifères|Bosque de coníferas|Nadelwald|Bosco di conifere
Wood in general (inc mixed wood)|Bois en général (y compris mixte)|Bosque en general (incluido mixto)|Wald allgemein (auch Mischwald)|Bosco in generale (anche misto)
Mangroves|Mangroves|Manglares|Mangroven|Mangrovie
Mixed crops|Cultures mixtes|Cultivos mixtos|Mischkulturen|Colture miste
Moos|Mousse|Musgo|Moos|Muschio
Tree in general|Arbre en général|Árbol en general|Baum allgemein|Albero in generale
Evergreen tree|Arbre à feuillage persistant|Árbol de hoja perenne|Immergrüner Baum|Albero sempreverde
Coniferous tree|Conifère|Conífera|Nadelbaum|Conifera
Palm tree|Palmier|Palmera|Palme|Palma
Nipa palm tree|Palmier nipa|Palmera nipa|Nipapalme|Palma nipa
Casuarina tree|Casuarina|Casuarina|Kasuarine|Casuarina
Eucalypt tree|Eucalyptus|Eucalipto|Eukalyptus|Eucalipto
Deciduous tree|Arbre à feuilles caduques|Árbol de hoja caduca|Laubbaum|Albero a foglie caduche
Mangrove tree|Palétuvier|Mangle|Mangrovenbaum|Albero di mangrovia
Filao tree|Filao|Filao|Filao|Filao
Breakers|Brisants|Rompientes|Brandung|Frangenti
Eddies|Tourbillons|Remolinos|Wirbel|Vortici
Overfalls|Remous|Escarceos|Stromkabbelung|Rimescolamenti
Tide rips|Clapotis de marée|Hileros de marea|Gezeitenkabbelung|Increspature di marea
Bombora|Bombora|Bombora|Bombora|Bombora
Kelp|Varech|Quelpo|Kelp|Kelp
Sea weed|Algues marines|Algas marinas|Seetang|Alghe marine
Sea grass|Herbier marin|Pradera marina|Seegras|Prateria marina
Saragasso|Sargasses|Sargazo|Sargassum|Sargassi
Non-dangerous wreck|Épave non dangereuse|Naufragio no peligroso|Ungefährliches Wrack|Relitto non pericoloso
Dangerous wreck|Épave dangereuse|Naufragio peligroso|Gefährliches Wrack|Relitto pericoloso
Distributed remains of wreck|Débris d'épave épars|Restos dispersos de naufragio|Verstreute Wrackteile|Resti sparsi di relitto
Wreck showing mast/masts|Épave montrant ses mâts|Naufragio con mástiles visibles|Wrack mit sichtbaren Masten|Relitto con alberi visibili
Wreck showing any portion of hull or superstructure|Épave montrant une partie de la coque ou des superstructures|Naufragio con parte del casco o la superestructura visible|Wrack mit sichtbarem Rumpf oder Aufbau|Relitto con parte dello scafo o delle sovrastrutture visibile
Zone of confidence A1|Zone de confiance A1|Zona de confianza A1|Vertrauenszone A1|Zona di affidabilità A1
Zone of confidence A2|Zone de confiance A2|Zona de confianza A2|Vertrauenszone A2|Zona di affidabilità A2
Zone of confidence B|Zone de confiance B|Zona de confianza B|Vertrauenszone B|Zona di affidabilità B
Zone of confidence C|Zone de confiance C|Zona de confianza C|Vertrauenszone C|Zona di affidabilità C
Zone of confidence D|Zone de confiance D|Zona de confianza D|Vertrauenszone D|Zona di affidabilità D
Zone of confidence U (data not assessed)|Zone de confiance U (données non évaluées)|Zona de confianza U (datos no evaluados)|Vertrauenszone U (Daten nicht bewertet)|Zona di affidabilità U (dati non valutati)
Horizontal stripes|Bandes horizontales|Franjas horizontales|Waagerechte Streifen|Strisce orizzontali
Vertical stripes|Bandes verticales|Franjas verticales|Senkrechte Streifen|Strisce verticali
Diagonal stripes|Bandes diagonales|Franjas diagonales|Schräge Streifen|Strisce diagonali
Squared|Damier|Cuadros|Kariert|A scacchi
Stripes (direction unknown)|Bandes (direction inconnue)|Franjas (dirección desconocida)|Streifen (Richtung unbekannt)|Strisce (direzione sconosciuta)
Border stripes|Bordure|Franjas de borde|Randstreifen|Bordatura
Under construction|En construction|En construcción|Im Bau|In costruzione
Ruined|En ruine|En ruinas|Verfallen|In rovina
Under reclamation|En cours de remblaiement|En fase de relleno|In Aufschüttung|In fase di bonifica
Wingless|Sans ailes|Sin aspas|Ohne Flügel|Senza pale
Planned construction|Construction prévue|Construcción prevista|Geplant|Costruzione prevista
Radar conspicuous|Remarquable au radar|Conspicuo al radar|Radarauffällig|Cospicuo al radar
Not radar conspicuous|Non remarquable au radar|No conspicuo al radar|Nicht radarauffällig|Non cospicuo al radar
Radar conspicuous (has radar reflector)|Remarquable au radar (réflecteur radar)|Conspicuo al radar (con reflector)|Radarauffällig (mit Radarreflektor)|Cospicuo al radar (con riflettore)
Visual conspicuous|Remarquable à vue|Conspicuo a la vista|Sichtauffällig|Cospicuo a vista
Not visual conspicuous|Non remarquable à vue|No conspicuo a la vista|Nicht sichtauffällig|Non cospicuo a vista
Metres|Mètres|Metros|Meter|Metri
Fathoms and feet|Brasses et pieds|Brazas y pies|Faden und Fuß|Braccia e piedi
Feet|Pieds|Pies|Fuß|Piedi
Fathoms and fractions|Brasses et fractions|Brazas y fracciones|Faden und Bruchteile|Braccia e frazioni
Light shown without change of character|Feu montré sans changement de caractère|Luz exhibida sin cambio de característica|Feuer ohne Kennungsänderung|Luce mostrata senza cambio di caratteristica
Daytime light|Feu de jour|Luz diurna|Tagfeuer|Luce diurna
Fog light|Feu de brume|Luz de niebla|Nebelfeuer|Luce da nebbia
Night light|Feu de nuit|Luz nocturna|Nachtfeuer|Luce notturna
Within the range of depth of the surrounding depth area|Dans les profondeurs de la zone environnante|Dentro del intervalo de profundidad de la zona circundante|Innerhalb der Tiefen des umgebenden Gebiets|Entro le profondità della zona circostante
Shoaler than range of depth of the surrounding depth area|Moins profond que la zone environnante|Menos profundo que la zona circundante|Flacher als das umgebende Gebiet|Meno profondo della zona circostante
Deeper than range of depth of the surrounding depth area|Plus profond que la zone environnante|Más profundo que la zona circundante|Tiefer als das umgebende Gebiet|Più profondo della zona circostante
Harbour-master's office|Capitainerie|Capitanía|Hafenmeisterei|Capitaneria
Custom office|Bureau de douane|Oficina de aduanas|Zollamt|Ufficio doganale
Health office|Service de santé|Oficina de sanidad|Gesundheitsamt|Ufficio sanitario
Hospital|Hôpital|Hospital|Krankenhaus|Ospedale
Post office|Bureau de poste|Oficina de correos|Postamt|Ufficio postale
Hotel|Hôtel|Hotel|Hotel|Albergo
Railway station|Gare|Estación de ferrocarril|Bahnhof|Stazione ferroviaria
Police station|Poste de police|Comisaría|Polizeiwache|Posto di polizia
Water-police station|Poste de police maritime|Policía marítima|Wasserschutzpolizei|Polizia marittima
Pilot office|Station de pilotage|Oficina de prácticos|Lotsenstation|Stazione dei piloti
Pilot lookout|Vigie des pilotes|Atalaya de prácticos|Lotsenausguck|Vedetta dei piloti
Bank office|Banque|Banco|Bank|Banca
Headquarters for district control|Siège du contrôle de district|Sede del control de distrito|Bezirkszentrale|Sede del controllo distrettuale
Transit shed/warehouse|Hangar/entrepôt|Tinglado/almacén|Schuppen/Lagerhaus|Capannone/magazzino
Factory|Usine|Fábrica|Fabrik|Fabbrica
Power station|Centrale électrique|Central eléctrica|Kraftwerk|Centrale elettrica
Administrative|Administratif|Administrativo|Verwaltung|Amministrativo
Educational facility|Établissement d'enseignement|Centro educativo|Bildungseinrichtung|Istituto scolastico
Church|Église|Iglesia|Kirche|Chiesa
Chapel|Chapelle|Capilla|Kapelle|Cappella
Temple|Temple|Templo|Tempel|Tempio
Pagoda|Pagode|Pagoda|Pagode|Pagoda
Shinto shrine|Sanctuaire shinto|Santuario sintoísta|Shinto-Schrein|Santuario shintoista
Buddhist temple|Temple bouddhiste|Templo budista|Buddhistischer Tempel|Tempio buddista
Mosque|Mosquée|Mezquita|Moschee|Moschea
Marabout|Marabout|Morabito|Marabut|Marabutto
Lookout|Vigie|Atalaya|Ausguck|Vedetta
Communication|Communication|Comunicación|Kommunikation|Comunicazione
Television|Télévision|Televisión|Fernsehen|Televisione
Radio|Radio|Radio|Funk|Radio
Radar|Radar|Radar|Radar|Radar
Light support|Support de feu|Soporte de luz|Feuerträger|Supporto della luce
Microwave|Hyperfréquences|Microondas|Richtfunk|Microonde
Cooling|Refroidissement|Refrigeración|Kühlung|Raffreddamento
Observation|Observation|Observación|Beobachtung|Osservazione
Timeball|Boule horaire|Bola horaria|Zeitball|Palla del tempo
Clock|Horloge|Reloj|Uhr|Orologio
Control|Contrôle|Control|Kontrolle|Controllo
Airship mooring|Mât d'amarrage de dirigeable|Amarre de dirigibles|Luftschiffmast|Ormeggio per dirigibili
Stadium|Stade|Estadio|Stadion|Stadio
Bus station|Gare routière|Estación de autobuses|Busbahnhof|Stazione degli autobus
International|International|Internacional|International|Internazionale
National|National|Nacional|National|Nazionale
National sub-division|Subdivision nationale|Subdivisión nacional|Landesteil|Suddivisione nazionale
Fixed|Fixe|Fija|Festfeuer|Fissa
Flashing|À éclats|De destellos|Blitzfeuer|Lampeggiante
Long-flashing|À éclats longs|De destellos largos|Blinkfeuer|A lampi lunghi
Quick-flashing|Scintillant|Centelleante|Funkelfeuer|Scintillante
Very quick-flashing|Scintillant rapide|Centelleante rápida|Schnelles Funkelfeuer|Scintillante rapida
Ultra quick-flashing|Scintillant ultra-rapide|Centelleante ultrarrápida|Ultraschnelles Funkelfeuer|Scintillante ultrarapida
Isophased|Isophase|Isofase|Gleichtaktfeuer|Isofase
Occulting|À occultations|De ocultaciones|Unterbrochenes Feuer|Intermittente
Interrupted quick-flashing|Scintillant discontinu|Centelleante interrumpida|Unterbrochenes Funkelfeuer|Scintillante interrotta
Interrupted very quick-flashing|Scintillant rapide discontinu|Centelleante rápida interrumpida|Unterbrochenes schnelles Funkelfeuer|Scintillante rapida interrotta
Interrupted ultra quick-flashing|Scintillant ultra-rapide discontinu|Centelleante ultrarrápida interrumpida|Unterbrochenes ultraschnelles Funkelfeuer|Scintillante ultrarapida interrotta
Morse|Morse|Morse|Morse|Morse
Fixed / flash|Fixe et à éclats|Fija y destellos|Fest und Blitz|Fissa e lampi
Flash / long-flash|Éclats et éclats longs|Destellos y destellos largos|Blitz und Blink|Lampi e lampi lunghi
Occulting / flash|Occultations et éclats|Ocultaciones y destellos|Unterbrochen und Blitz|Intermittente e lampi
Fixed / long-flash|Fixe et à éclats longs|Fija y destellos largos|Fest und Blink|Fissa e lampi lunghi
Occulting alternating|À occultations alternées|Ocultaciones alternativas|Wechselnd unterbrochen|Intermittente alternata
Long-flash alternating|À éclats longs alternés|Destellos largos alternativos|Wechselnd Blink|Lampi lunghi alternati
Flash alternating|À éclats alternés|Destellos alternativos|Wechselnd Blitz|Lampi alternati
Group alternating|Groupés alternés|Grupos alternativos|Wechselnd Gruppen|Gruppi alternati
Quick-flash plus long-flash|Scintillant plus éclat long|Centelleante más destello largo|Funkel und Blink|Scintillante più lampo lungo
Very quick-flash plus long-flash|Scintillant rapide plus éclat long|Centelleante rápida más destello largo|Schnelles Funkel und Blink|Scintillante rapida più lampo lungo
Ultra quick-flash plus long-flash|Scintillant ultra-rapide plus éclat long|Centelleante ultrarrápida más destello largo|Ultraschnelles Funkel und Blink|Scintillante ultrarapida più lampo lungo
Alternating|Alterné|Alternativa|Wechselfeuer|Alternata
Fixed and alternating flashing|Fixe et à éclats alternés|Fija y destellos alternativos|Fest und wechselnd Blitz|Fissa e lampi alternati
High intensity|Haute intensité|Alta intensidad|Hohe Lichtstärke|Alta intensità
Low intensity|Basse intensité|Baja intensidad|Geringe Lichtstärke|Bassa intensità
Faint|Faible|Débil|Schwach|Debole
Intensified|Renforcé|Intensificada|Verstärkt|Intensificata
Unintensified|Non renforcé|No intensificada|Nicht verstärkt|Non intensificata
Visibility deliberately restricted|Visibilité volontairement limitée|Visibilidad restringida a propósito|Sicht absichtlich begrenzt|Visibilità limitata di proposito
Obscured|Masqué|Oculta|Verdeckt|Oscurata
Partially obscured|Partiellement masqué|Parcialmente oculta|Teilweise verdeckt|Parzialmente oscurata
IALA A|AISM A|IALA A|IALA A|IALA A
IALA B|AISM B|IALA B|IALA B|IALA B
No system|Aucun système|Ningún sistema|Kein System|Nessun sistema
Other sytem|Autre système|Otro sistema|Anderes System|Altro sistema
Masonry|Maçonnerie|Mampostería|Mauerwerk|Muratura
Concreted|Béton|Hormigón|Beton|Calcestruzzo
Loose boulders|Blocs non liés|Bloques sueltos|Lose Blöcke|Massi sciolti
Hard surfaced|Revêtement dur|Superficie dura|Befestigt|Pavimentato
Unsurfaced|Sans revêtement|Sin pavimentar|Unbefestigt|Non pavimentato
Wooden|Bois|Madera|Holz|Legno
Metal|Métal|Metal|Metall|Metallo
Glass reinforced plastic (GRP)|Plastique renforcé de verre (PRV)|Plástico reforzado con vidrio (PRFV)|Glasfaserverstärkter Kunststoff (GFK)|Vetroresina (PRFV)
Painted|Peint|Pintado|Gestrichen|Verniciato
Fine|Fin|Fina|Fein|Fine
Medium|Moyen|Media|Mittel|Medio
Coarse|Grossier|Gruesa|Grob|Grossolano
Broken|Brisé|Fragmentada|Zerbrochen|Frammentato
Sticky|Collant|Pegajosa|Zäh|Appiccicoso
Soft|Mou|Blanda|Weich|Molle
Stiff|Ferme|Firme|Fest|Compatto
Volcanic|Volcanique|Volcánica|Vulkanisch|Vulcanico
Calcareous|Calcaire|Calcárea|Kalkhaltig|Calcareo
Hard|Dur|Dura|Hart|Duro
Mud|Vase|Fango|Schlick|Fango
Clay|Argile|Arcilla|Ton|Argilla
Silt|Limon|Limo|Schluff|Limo
Sand|Sable|Arena|Sand|Sabbia
Stone|Pierre|Piedra|Stein|Pietra
Gravel|Gravier|Grava|Kies|Ghiaia
Pebbles|Galets|Guijarros|Geröll|Ciottoli
Cobbles|Cailloux|Cantos|Grobgeröll|Ciottoloni
Rock|Roche|Roca|Fels|Roccia
Lava|Lave|Lava|Lava|Lava
Coral|Corail|Coral|Koralle|Corallo
Shells|Coquilles|Conchas|Muscheln|Conchiglie
Boulder|Bloc|Bolo|Block|Masso
Oil|Pétrole|Petróleo|Öl|Petrolio
Gas|Gaz|Gas|Gas|Gas
Water|Eau|Agua|Wasser|Acqua
Coal|Charbon|Carbón|Kohle|Carbone
Ore|Minerai|Mineral|Erz|Minerale
Chemicals|Produits chimiques|Productos químicos|Chemikalien|Prodotti chimici
Drinking water|Eau potable|Agua potable|Trinkwasser|Acqua potabile
Milk|Lait|Leche|Milch|Latte
Bauxite|Bauxite|Bauxita|Bauxit|Bauxite
Coke|Coke|Coque|Koks|Coke
Iron ingots|Lingots de fer|Lingotes de hierro|Eisenbarren|Lingotti di ferro
Salt|Sel|Sal|Salz|Sale
Timber|Bois d'oeuvre|Madera|Bauholz|Legname
Sawdust / wood chips|Sciure / copeaux|Serrín / virutas|Sägemehl / Hackschnitzel|Segatura / trucioli
Scrap metal|Ferraille|Chatarra|Schrott|Rottami metallici
Liquified natural gas (LNG)|Gaz naturel liquéfié (GNL)|Gas natural licuado (GNL)|Flüssigerdgas (LNG)|Gas naturale liquefatto (GNL)
Liquified petroleum gas (LPG)|Gaz de pétrole liquéfié (GPL)|Gas licuado del petróleo (GLP)|Flüssiggas (LPG)|Gas di petrolio liquefatto (GPL)
Wine|Vin|Vino|Wein|Vino
Cement|Ciment|Cemento|Zement|Cemento
Grain|Céréales|Grano|Getreide|Cereali
Depth known|Profondeur connue|Profundidad conocida|Tiefe bekannt|Profondità nota
Depth unknown|Profondeur inconnue|Profundidad desconocida|Tiefe unbekannt|Profondità sconosciuta
Doubtful sounding|Sonde douteuse|Sonda dudosa|Zweifelhafte Lotung|Scandaglio dubbio
Unreliable sounding|Sonde peu fiable|Sonda poco fiable|Unzuverlässige Lotung|Scandaglio inaffidabile
No bottom found at value shown|Pas de fond à la valeur indiquée|Sin fondo a la profundidad indicada|Kein Grund bei angegebenem Wert|Fondo non trovato al valore indicato
Least depth known|Profondeur minimale connue|Profundidad mínima conocida|Geringste Tiefe bekannt|Profondità minima nota
Least depth unknown, safe clearance at value shown|Profondeur minimale inconnue, passage sûr à la valeur indiquée|Profundidad mínima desconocida, paso seguro a la profundidad indicada|Geringste Tiefe unbekannt, sichere Wassertiefe beim angegebenen Wert|Profondità minima sconosciuta, passaggio sicuro al valore indicato
Value reported (not surveyed)|Valeur signalée (non levée)|Valor notificado (no levantado)|Gemeldeter Wert (nicht vermessen)|Valore segnalato (non rilevato)
Value reported (not confirmed)|Valeur signalée (non confirmée)|Valor notificado (no confirmado)|Gemeldeter Wert (nicht bestätigt)|Valore segnalato (non confermato)
Maintained depth|Profondeur entretenue|Profundidad mantenida|Unterhaltene Tiefe|Profondità mantenuta
Not reguraly maintained|Non entretenu régulièrement|No mantenido regularmente|Nicht regelmäßig unterhalten|Non mantenuto regolarmente
Anchoring prohibited|Mouillage interdit|Prohibido fondear|Ankern verboten|Ancoraggio vietato
Anchoring restricted|Mouillage réglementé|Fondeo restringido|Ankern eingeschränkt|Ancoraggio limitato
Fishing prohibited|Pêche interdite|Prohibido pescar|Fischen verboten|Pesca vietata
Fishing restricted|Pêche réglementée|Pesca restringida|Fischen eingeschränkt|Pesca limitata
Trawling prohibited|Chalutage interdit|Prohibido el arrastre|Schleppnetzfischerei verboten|Pesca a strascico vietata
Trawling restricted|Chalutage réglementé|Arrastre restringido|Schleppnetzfischerei eingeschränkt|Pesca a strascico limitata
Entry prohibited|Entrée interdite|Prohibida la entrada|Einfahrt verboten|Ingresso vietato
Entry restricted|Entrée réglementée|Entrada restringida|Einfahrt eingeschränkt|Ingresso limitato
Dredging prohibited|Dragage interdit|Prohibido dragar|Baggern verboten|Dragaggio vietato
Dredging restricted|Dragage réglementé|Dragado restringido|Baggern eingeschränkt|Dragaggio limitato
Diving prohibited|Plongée interdite|Prohibido bucear|Tauchen verboten|Immersione vietata
Diving restricted|Plongée réglementée|Buceo restringido|Tauchen eingeschränkt|Immersione limitata
No wake|Sans sillage|Sin estela|Sog und Wellenschlag vermeiden|Senza scia
Area to be avoided|Zone à éviter|Zona a evitar|Zu meidendes Gebiet|Zona da evitare
Construction prohibited|Construction interdite|Prohibido construir|Bauen verboten|Costruzione vietata
Automatically|Automatique|Automática|Automatisch|Automatico
By wave action|Par l'action des vagues|Por la acción del oleaje|Durch Wellenbewegung|Dal moto ondoso
By hand|Manuel|Manual|Von Hand|A mano
By wind|Par le vent|Por el viento|Durch Wind|Dal vento
Permanent|Permanent|Permanente|Ständig|Permanente
Occasional|Occasionnel|Ocasional|Gelegentlich|Occasionale
Recommended|Recommandé|Recomendado|Empfohlen|Raccomandato
Disused|Désaffecté|En desuso|Außer Betrieb|In disuso
Periodically/intermittent|Périodique/intermittent|Periódico/intermitente|Zeitweise|Periodico/intermittente
Reserved|Réservé|Reservado|Reserviert|Riservato
Temporary|Temporaire|Temporal|Vorübergehend|Temporaneo
Private|Privé|Privado|Privat|Privato
Mandatory|Obligatoire|Obligatorio|Vorgeschrieben|Obbligatorio
Extinguished|Éteint|Apagado|Gelöscht|Spento
Illuminated|Éclairé|Iluminado|Beleuchtet|Illuminato
Historic|Historique|Histórico|Historisch|Storico
Public|Public|Público|Öffentlich|Pubblico
Synchronized|Synchronisé|Sincronizado|Synchronisiert|Sincronizzato
Watched|Gardé|Vigilado|Bewacht|Sorvegliato
Un-watched|Non gardé|No vigilado|Unbewacht|Non sorvegliato
Existence doubtful|Existence douteuse|Existencia dudosa|Vorhandensein zweifelhaft|Esistenza dubbia
Found by echo-sounder|Trouvé au sondeur|Hallado con ecosonda|Mit Echolot gefunden|Rilevato con ecoscandaglio
Found by side scan sonar|Trouvé au sonar latéral|Hallado con sonar de barrido lateral|Mit Seitensichtsonar gefunden|Rilevato con sonar a scansione laterale
Found by multi-beam|Trouvé au sondeur multifaisceau|Hallado con ecosonda multihaz|Mit Fächerecholot gefunden|Rilevato con multifascio
Found by diver|Trouvé par plongeur|Hallado por buzo|Von Taucher gefunden|Rilevato da subacqueo
Found by lead-line|Trouvé au plomb de sonde|Hallado con escandallo|Mit Handlot gefunden|Rilevato con scandaglio a mano
Swept by wire-drag|Dragué au câble|Rastreado con cable|Mit Drahtsuchgerät abgesucht|Dragato a cavo
Found by laser|Trouvé au laser|Hallado con láser|Mit Laser gefunden|Rilevato con laser
Swept by vertical acoustic system|Dragué par système acoustique vertical|Rastreado con sistema acústico vertical|Mit vertikalem Akustiksystem abgesucht|Dragato con sistema acustico verticale
Found by electromagnetic sensor|Trouvé par capteur électromagnétique|Hallado con sensor electromagnético|Mit elektromagnetischem Sensor gefunden|Rilevato con sensore elettromagnetico
Photogrammetry|Photogrammétrie|Fotogrametría|Photogrammetrie|Fotogrammetria
Satelite imagery|Imagerie satellitaire|Imágenes de satélite|Satellitenbilder|Immagini satellitari
Found by levelling|Trouvé par nivellement|Hallado por nivelación|Durch Nivellement gefunden|Rilevato con livellazione
Swept by side-scan sonar|Dragué au sonar latéral|Rastreado con sonar de barrido lateral|Mit Seitensichtsonar abgesucht|Dragato con sonar a scansione laterale
Computer generated|Généré par ordinateur|Generado por ordenador|Rechnergeneriert|Generato al computer
Cone, point up|Cône, pointe en haut|Cono, punta hacia arriba|Kegel, Spitze oben|Cono, punta in alto
Cone, point down|Cône, pointe en bas|Cono, punta hacia abajo|Kegel, Spitze unten|Cono, punta in basso
Sphere|Sphère|Esfera|Kugel|Sfera
2 sphere|2 sphères|2 esferas|2 Kugeln|2 sfere
Cylinder (can)|Cylindre|Cilindro|Zylinder|Cilindro
Board|Panneau|Tablero|Tafel|Tabella
X-shape (St. Andrew's cross)|Croix de Saint-André|Aspa (cruz de San Andrés)|Liegendes Kreuz (Andreaskreuz)|Croce di Sant'Andrea
Upright cross (St. George cross)|Croix droite (croix de Saint-Georges)|Cruz vertical (cruz de San Jorge)|Stehendes Kreuz (Georgskreuz)|Croce diritta (croce di San Giorgio)
Cube, point up|Cube, pointe en haut|Cubo, punta hacia arriba|Würfel, Spitze oben|Cubo, punta in alto
2 cones, point to point|2 cônes opposés par la pointe|2 conos, punta con punta|2 Kegel, Spitze an Spitze|2 coni, punta contro punta
2 cones, base to base|2 cônes opposés par la base|2 conos, base con base|2 Kegel, Grund an Grund|2 coni, base contro base
Rhombus (diamond)|Losange|Rombo|Raute|Rombo
2 cones (points upward)|2 cônes, pointes en haut|2 conos, puntas hacia arriba|2 Kegel, Spitzen oben|2 coni, punte in alto
2 cones (points downward)|2 cônes, pointes en bas|2 conos, puntas hacia abajo|2 Kegel, Spitzen unten|2 coni, punte in basso
Besom, point up (broom or perch)|Balai, pointe en haut|Escoba, punta hacia arriba|Besen, Spitze oben|Scopa, punta in alto
Besom, point down (broom or perch)|Balai, pointe en bas|Escoba, punta hacia abajo|Besen, Spitze unten|Scopa, punta in basso
Flag|Pavillon|Bandera|Flagge|Bandiera
Sphere over rhombus|Sphère sur losange|Esfera sobre rombo|Kugel über Raute|Sfera sopra rombo
Square|Carré|Cuadrado|Quadrat|Quadrato
Rectangle, horizontal|Rectangle horizontal|Rectángulo horizontal|Rechteck, waagerecht|Rettangolo orizzontale
Rectangle, vertical|Rectangle vertical|Rectángulo vertical|Rechteck, senkrecht|Rettangolo verticale
Trapezium, up|Trapèze, pointe en haut|Trapecio hacia arriba|Trapez, oben|Trapezio in alto
Trapezium, down|Trapèze, pointe en bas|Trapecio hacia abajo|Trapez, unten|Trapezio in basso
Triangle, point up|Triangle, pointe en haut|Triángulo, punta hacia arriba|Dreieck, Spitze oben|Triangolo, punta in alto
Triangle, point down|Triangle, pointe en bas|Triángulo, punta hacia abajo|Dreieck, Spitze unten|Triangolo, punta in basso
Circle|Cercle|Círculo|Kreis|Cerchio
Two upright crosses (one over the other)|Deux croix droites superposées|Dos cruces verticales superpuestas|Zwei stehende Kreuze übereinander|Due croci diritte sovrapposte
T-shape|Forme en T|Forma de T|T-Form|A forma di T
Triangle pointing up over a circle|Triangle pointe en haut sur un cercle|Triángulo hacia arriba sobre un círculo|Dreieck, Spitze oben, über einem Kreis|Triangolo con punta in alto sopra un cerchio
Upright cross over a circle|Croix droite sur un cercle|Cruz vertical sobre un círculo|Stehendes Kreuz über einem Kreis|Croce diritta sopra un cerchio
Rhombus over a circle|Losange sur un cercle|Rombo sobre un círculo|Raute über einem Kreis|Rombo sopra un cerchio
Circle over a triangle pointing up|Cercle sur un triangle pointe en haut|Círculo sobre un triángulo hacia arriba|Kreis über einem Dreieck, Spitze oben|Cerchio sopra un triangolo con punta in alto
Other shape (see INFORM)|Autre forme (voir INFORM)|Otra forma (véase INFORM)|Andere Form (siehe INFORM)|Altra forma (vedi INFORM)
Inbound|Entrant|Entrante|Einlaufend|In entrata
Outbound|Sortant|Saliente|Auslaufend|In uscita
One-way|Sens unique|Sentido único|Einbahn|Senso unico
Two-way|Double sens|Doble sentido|Zweirichtungsverkehr|Doppio senso
Mean low water springs|Basse mer moyenne de vives-eaux|Bajamar media de sicigias|Mittleres Springniedrigwasser|Bassa marea media sizigiale
Mean lower low water springs|Plus basse mer moyenne de vives-eaux|Bajamar inferior media de sicigias|Mittleres unteres Springniedrigwasser|Bassa marea inferiore media sizigiale
Mean sea level|Niveau moyen de la mer|Nivel medio del mar|Mittlerer Meeresspiegel|Livello medio del mare
Lowest low water|Plus basse mer|Bajamar mínima|Niedrigstes Niedrigwasser|Bassa marea minima
Mean low water|Basse mer moyenne|Bajamar media|Mittleres Niedrigwasser|Bassa marea media
Lowest low water springs|Plus basse mer de vives-eaux|Bajamar mínima de sicigias|Niedrigstes Springniedrigwasser|Bassa marea minima sizigiale
Approximate mean low water springs|Basse mer moyenne de vives-eaux approchée|Bajamar media de sicigias aproximada|Angenähertes mittleres Springniedrigwasser|Bassa marea media sizigiale approssimata
Indian spring low water|Basse mer de vives-eaux indienne|Bajamar de sicigias índica|Indisches Springniedrigwasser|Bassa marea sizigiale indiana
Low water springs|Basse mer de vives-eaux|Bajamar de sicigias|Springniedrigwasser|Bassa marea sizigiale
Approximate lowest astronomical tide|Plus basse mer astronomique approchée|Bajamar astronómica mínima aproximada|Angenähertes niedrigstes Gezeitenniedrigwasser|Bassa marea astronomica minima approssimata
Nearly lowest low water|Presque plus basse mer|Bajamar casi mínima|Nahezu niedrigstes Niedrigwasser|Bassa marea quasi minima
Mean lower low water|Plus basse mer moyenne|Bajamar inferior media|Mittleres unteres Niedrigwasser|Bassa marea inferiore media
Low water|Basse mer|Bajamar|Niedrigwasser|Bassa marea
Approximate mean low water|Basse mer moyenne approchée|Bajamar media aproximada|Angenähertes mittleres Niedrigwasser|Bassa marea media approssimata
Approximate mean lower low water|Plus basse mer moyenne approchée|Bajamar inferior media aproximada|Angenähertes mittleres unteres Niedrigwasser|Bassa marea inferiore media approssimata
Mean high water|Pleine mer moyenne|Pleamar media|Mittleres Hochwasser|Alta marea media
Mean high water springs|Pleine mer moyenne de vives-eaux|Pleamar media de sicigias|Mittleres Springhochwasser|Alta marea media sizigiale
High water|Pleine mer|Pleamar|Hochwasser|Alta marea
Approximate mean sea level|Niveau moyen de la mer approché|Nivel medio del mar aproximado|Angenäherter mittlerer Meeresspiegel|Livello medio del mare approssimato
High water springs|Pleine mer de vives-eaux|Pleamar de sicigias|Springhochwasser|Alta marea sizigiale
Mean higher high water|Plus haute mer moyenne|Pleamar superior media|Mittleres oberes Hochwasser|Alta marea superiore media
Equinoctial spring low water|Basse mer de vives-eaux d'équinoxe|Bajamar de sicigias equinoccial|Äquinoktial-Springniedrigwasser|Bassa marea sizigiale equinoziale
Lowest astronomical tide|Plus basse mer astronomique|Bajamar astronómica mínima|Niedrigstes Gezeitenniedrigwasser|Bassa marea astronomica minima
Local datum|Référence locale|Datum local|Örtliches Bezugsniveau|Datum locale
International Great Lakes Datum 1985|Référence internationale des Grands Lacs 1985|Datum internacional de los Grandes Lagos 1985|Internationales Bezugsniveau der Großen Seen 1985|Datum internazionale dei Grandi Laghi 1985
Mean water level|Niveau moyen de l'eau|Nivel medio del agua|Mittelwasser|Livello medio dell'acqua
Lower low water large tide|Plus basse mer de grande marée|Bajamar inferior de gran marea|Unteres Niedrigwasser bei großer Tide|Bassa marea inferiore di grande marea
Higher high water lage tide|Plus haute mer de grande marée|Pleamar superior de gran marea|Oberes Hochwasser bei großer Tide|Alta marea superiore di grande marea
Nearly highest high water|Presque plus haute mer|Pleamar casi máxima|Nahezu höchstes Hochwasser|Alta marea quasi massima
Visitors' berths|Postes visiteurs|Atraques para visitantes|Gastliegeplätze|Ormeggi per visitatori
Moorings|Mouillages|Amarres|Liegeplätze|Ormeggi
Pontoons|Pontons|Pantalanes|Stege|Pontili
Anchorage|Mouillage|Fondeadero|Ankerplatz|Ancoraggio
Travel lift|Portique élévateur|Travel lift|Bootsportalkran|Travel lift
Mobile crane|Grue mobile|Grúa móvil|Mobilkran|Gru mobile
Fixed crane|Grue fixe|Grúa fija|Festkran|Gru fissa
Covered storage|Stockage couvert|Almacenaje cubierto|Hallenlager|Rimessaggio coperto
Open storage|Stockage à terre|Almacenaje al aire libre|Freilager|Rimessaggio all'aperto
Engine sales|Vente de moteurs|Venta de motores|Motorenverkauf|Vendita di motori
Boat sales|Vente de bateaux|Venta de embarcaciones|Bootsverkauf|Vendita di barche
Charts|Cartes marines|Cartas náuticas|Seekarten|Carte nautiche
Navigation instruments|Instruments de navigation|Instrumentos de navegación|Navigationsinstrumente|Strumenti di navigazione
Safety equipment|Équipement de sécurité|Equipo de seguridad|Sicherheitsausrüstung|Dotazioni di sicurezza
Clothing|Vêtements|Ropa|Bekleidung|Abbigliamento
Fish market|Marché aux poissons|Lonja|Fischmarkt|Mercato del pesce
Bait|Appâts|Cebo|Köder|Esche
Fast food|Restauration rapide|Comida rápida|Schnellimbiss|Fast food
Cafe|Café|Cafetería|Café|Caffè
Take-away|Vente à emporter|Comida para llevar|Zum Mitnehmen|Da asporto
Fine dining|Gastronomie|Alta cocina|Gehobene Küche|Alta cucina
Seafood|Fruits de mer|Marisco|Meeresfrüchte|Frutti di mare
Vegetarian|Végétarien|Vegetariano|Vegetarisch|Vegetariano
Pizzeria|Pizzeria|Pizzería|Pizzeria|Pizzeria
Night club|Boîte de nuit|Discoteca|Nachtklub|Discoteca
Association|Association|Asociación|Verknüpfung|Associazione
Daymark|Marque de jour|Marca diurna|Tagesmarke|Segnale diurno
Obstruction|Obstruction|Obstrucción|Schifffahrtshindernis|Ostruzione
Tunnel|Tunnel|Túnel|Tunnel|Galleria
Annotation|Annotation|Anotación|Anmerkung|Annotazione
Manoeuvre|Manoeuvre|Maniobra|Manöver|Manovra
Restriction|Restriction|Restricción|Beschränkung|Restrizione
Aids to navigation|Aides à la navigation|Ayudas a la navegación|Schifffahrtszeichen|Aiuti alla navigazione
Buoys|Bouées|Boyas|Tonnen|Boe
Beacons|Balises|Balizas|Baken|Mede
Lights|Feux|Luces|Feuer|Luci
Fog signals|Signaux de brume|Señales de niebla|Nebelsignale|Segnali da nebbia
Daymarks|Marques de jour|Marcas diurnas|Tagesmarken|Segnali diurni
Topmarks|Voyants|Marcas de tope|Toppzeichen|Miragli
Depths|Profondeurs|Profundidades|Tiefen|Profondità
Depth areas|Zones de profondeur|Zonas de profundidad|Tiefenbereiche|Zone di profondità
Depth contours|Isobathes|Isóbatas|Tiefenlinien|Isobate
Soundings|Sondes|Sondas|Lotungen|Scandagli
Dredged areas|Zones draguées|Zonas dragadas|Gebaggerte Gebiete|Zone dragate
Dangers|Dangers|Peligros|Gefahren|Pericoli
Wrecks|Épaves|Naufragios|Wracks|Relitti
Obstructions|Obstructions|Obstrucciones|Hindernisse|Ostruzioni
Land features|Éléments terrestres|Elementos terrestres|Landmerkmale|Elementi terrestri
Land areas|Zones terrestres|Zonas terrestres|Landflächen|Aree terrestri
Landmarks|Amers|Marcas en tierra|Landmarken|Punti cospicui
Ports|Ports|Puertos|Häfen|Porti
Harbour facilities|Installations portuaires|Instalaciones portuarias|Hafenanlagen|Impianti portuali
Berths|Postes d'amarrage|Atracaderos|Liegeplätze|Ormeggi
Docks|Bassins|Dársenas|Docks|Darsene
Traffic routes|Routes de navigation|Rutas de tráfico|Verkehrswege|Rotte di traffico
Fairways|Chenaux|Canales navegables|Fahrwasser|Canali navigabili
Recommended tracks|Routes recommandées|Derrotas recomendadas|Empfohlene Kurse|Rotte raccomandate
Traffic separation|Séparation du trafic|Separación del tráfico|Verkehrstrennung|Separazione del traffico
Areas and limits|Zones et limites|Zonas y límites|Gebiete und Grenzen|Zone e limiti
Restricted areas|Zones réglementées|Zonas restringidas|Sperrgebiete|Zone regolamentate
Military areas|Zones militaires|Zonas militares|Militärgebiete|Zone militari
Cables|Câbles|Cables|Kabel|Cavi
Pipelines|Conduites|Tuberías|Rohrleitungen|Condotte
Bridges|Ponts|Puentes|Brücken|Ponti
Overhead obstructions|Obstacles aériens|Obstáculos aéreos|Hindernisse über Wasser|Ostacoli aerei
Roads|Routes|Carreteras|Straßen|Strade
Railways|Voies ferrées|Ferrocarriles|Eisenbahnen|Ferrovie
Natural features|Éléments naturels|Elementos naturales|Naturmerkmale|Elementi naturali
Rivers and lakes|Rivières et lacs|Ríos y lagos|Flüsse und Seen|Fiumi e laghi
Points of interest|Points d'intérêt|Puntos de interés|Sehenswürdigkeiten|Punti di interesse
Services|Services|Servicios|Dienste|Servizi
Meta data|Métadonnées|Metadatos|Metadaten|Metadati
Other objects|Autres objets|Otros objetos|Andere Objekte|Altri oggetti
Ship building & repairing|Construction et réparation navales|Construcción y reparación naval|Schiffbau und Reparatur|Costruzione e riparazione navale
Yacht club|Yacht-club|Club náutico|Yachtklub|Yacht club
Boat yard|Chantier naval|Astillero|Bootswerft|Cantiere nautico
Boat lift|Élévateur à bateaux|Elevador de embarcaciones|Bootsaufzug|Sollevatore per barche
Boat storage|Hivernage|Almacenaje de embarcaciones|Bootslager|Rimessaggio
Boat rental|Location de bateaux|Alquiler de embarcaciones|Bootsverleih|Noleggio barche
Boat dealer|Concessionnaire de bateaux|Concesionario de embarcaciones|Bootshändler|Concessionario nautico
Chandlery|Shipchandler|Efectos navales|Schiffsausrüster|Forniture nautiche
Sail maker|Voilier|Velero|Segelmacher|Velaio
Rigging|Gréement|Aparejos|Takelage|Attrezzatura
Engine repair|Réparation de moteurs|Reparación de motores|Motorenreparatur|Riparazione motori
Electronics repair|Réparation électronique|Reparación electrónica|Elektronikreparatur|Riparazione elettronica
Hull repair|Réparation de coques|Reparación de cascos|Rumpfreparatur|Riparazione scafi
Diving services|Services de plongée|Servicios de buceo|Tauchservice|Servizi di immersione
Diesel|Gazole|Gasóleo|Diesel|Gasolio
Petrol|Essence|Gasolina|Benzin|Benzina
Gas bottles|Bouteilles de gaz|Bombonas de gas|Gasflaschen|Bombole di gas
Toilets|Toilettes|Aseos|Toiletten|Bagni
Laundry|Blanchisserie|Lavandería|Wäscherei|Lavanderia
Waste disposal|Collecte des déchets|Recogida de residuos|Abfallentsorgung|Smaltimento rifiuti
Pump-out station|Station de pompage|Estación de bombeo|Absauganlage|Stazione di svuotamento
Harbour master|Capitainerie|Capitanía|Hafenmeister|Capitaneria
Customs|Douane|Aduana|Zoll|Dogana
Immigration|Immigration|Inmigración|Einwanderung|Immigrazione
Police|Police|Policía|Polizei|Polizia
Coast guard|Garde-côtes|Guardacostas|Küstenwache|Guardia costiera
Internet|Internet|Internet|Internet|Internet
Supermarket|Supermarché|Supermercado|Supermarkt|Supermercato
Bar|Bar|Bar|Bar|Bar
Car rental|Location de voitures|Alquiler de coches|Autovermietung|Noleggio auto
Taxi|Taxi|Taxi|Taxi|Taxi
Airport|Aéroport|Aeropuerto|Flughafen|Aeroporto
Tourist information|Office de tourisme|Información turística|Touristeninformation|Informazioni turistiche
Fishing supplies|Articles de pêche|Artículos de pesca|Angelbedarf|Articoli da pesca
Weather information|Informations météo|Información meteorológica|Wetterbericht|Informazioni meteo
American|Américaine|Americana|Amerikanisch|Americana
British|Britannique|Británica|Britisch|Britannica
Chinese|Chinoise|China|Chinesisch|Cinese
French|Française|Francesa|Französisch|Francese
German|Allemande|Alemana|Deutsch|Tedesca
Greek|Grecque|Griega|Griechisch|Greca
Italian|Italienne|Italiana|Italienisch|Italiana
Japanese|Japonaise|Japonesa|Japanisch|Giapponese
Mexican|Mexicaine|Mexicana|Mexikanisch|Messicana
Spanish|Espagnole|Española|Spanisch|Spagnola
Thai|Thaïlandaise|Tailandesa|Thailändisch|Thailandese
Turkish|Turque|Turca|Türkisch|Turca
Caribbean|Caribéenne|Caribeña|Karibisch|Caraibica
Mediterranean|Méditerranéenne|Mediterránea|Mediterran|Mediterranea
Middle Eastern|Orientale|Oriental|Orientalisch|Mediorientale
Portuguese|Portugaise|Portuguesa|Portugiesisch|Portoghese
Scandinavian|Scandinave|Escandinava|Skandinavisch|Scandinava
Steakhouse|Grill|Asador|Steakhaus|Steakhouse
Local|Locale|Local|Regional|Locale
"""
